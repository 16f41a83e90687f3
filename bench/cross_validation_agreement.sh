#!/usr/bin/env bash
# The model report's cross-validation on the benchmark set, by the program and by
# scikit-learn (Debian's python3-sklearn), compared fold by fold; exits non-zero when a
# fold differs. Not part of CI.
#
#   bench/cross_validation_agreement.sh
set -euo pipefail

# shellcheck source-path=SCRIPTDIR/../scripts source=../scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
vemora_build_targets bench_cross_validation >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The benchmark set as it is (clouds that touch), then with clouds that overlap, so that
# the folds hold errors to agree on.
for spread in 0.12 0.6; do
  echo "--- benchmark set, noise ${spread} of each feature's magnitude"
  "$build/bench/bench_cross_validation" --spread "$spread" --write-csv "$scratch/set.csv" \
    >"$scratch/ours.txt"
  grep -E '^(fold|Cross|seconds)' "$scratch/ours.txt"
  # Debian's interpreter, which sees Debian's python3-sklearn; PYTHON chooses another.
  "${PYTHON:-/usr/bin/python3}" "$(dirname "$0")/cross_validation_agreement.py" \
    "$scratch/set.csv" "$scratch/ours.txt"
done

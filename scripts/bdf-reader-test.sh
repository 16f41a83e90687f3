#!/usr/bin/env bash
# The BDF+ export read back by an independent reader (MNE, scripts/check-bdf.py): a
# synthetic saved session (bench_make_sessions: the simulator's frames written by Save
# Session's own writer), exported by `vemora_cli export`, must give every value within
# its resolution and every gesture's annotation in place. Run by ctest.
#
#   scripts/bdf-reader-test.sh MAKE_SESSIONS VEMORA_CLI
set -euo pipefail
make_sessions=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One session of 3 gestures, 4 s each.
"$make_sessions" "$work/sessions" 1 3 4 >/dev/null
shopt -s nullglob
raw_files=("$work"/sessions/*raw_*.csv)
[ ${#raw_files[@]} -eq 3 ] || {
  echo "expected 3 raw files, found ${#raw_files[@]}" >&2
  exit 1
}
"$cli" export "${raw_files[0]}" --bdf "$work/session.bdf"
"$here/check-bdf.py" "$work/session.bdf" "${raw_files[@]}"

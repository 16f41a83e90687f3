#!/usr/bin/env bash
# Evaluates many saved sessions at once: one independent `vemora_cli evaluate` task per
# (session, channel-group set), each reading only its session's raw files and writing its
# own JSON file, plus one leave-one-session-out task over all sessions (FMG), run through
# GNU parallel on this machine; then the JSON files are collected into one CSV table.
#
#   scripts/evaluate-many.sh FOLDER [WORKERS]      WORKERS default 1
#
# FOLDER holds saves: every YYYY_MM_DD_hhmm_raw_*.csv in it or in a save's folder inside it
# (<stamp>save_2/) names one session, as Open Session takes it (bench_make_sessions makes
# such a folder). The group sets are VEMORA_GROUP_SETS (space-separated, each a --groups
# LIST), default "FMG GRAVITY,EULER_ANGLES FMG,GRAVITY,ANGULAR_VELOCITY,
# LINEAR_ACCELERATION,EULER_ANGLES". Everything goes to OUT (VEMORA_EVALUATION_OUT,
# default FOLDER/evaluations), which must not hold files yet, since evaluate never
# replaces an output:
#   tasks.txt         the task list: one whole shell command per line, the
#                     leave-one-session-out task first since it takes longest
#   json/NAME.json    each task's figures (evaluation.h), logs/NAME.log its console
#   joblog.tsv        GNU parallel's record: each task's start, run time and exit value
#   evaluations.csv   the table: task,kind,session,groups,windows,folds,accuracy,
#                     lda_accuracy,status; kind is cross_validation (one session's
#                     blocked folds), held_out (one session named by a model trained on all
#                     the others) or held_out_mean; shares are fractions, empty where
#                     there are none; status is ok or "failed: see logs/NAME.log"
# The last line says how many tasks ran on how many workers in how many seconds.
#
# On a cluster the same tasks run unchanged: each line of tasks.txt is one command with
# absolute paths that needs only vemora_cli and a shared file system, and no line depends
# on another. After the tasks, collect with VEMORA_COLLECT_ONLY=1 (the same FOLDER and
# OUT): it writes evaluations.csv from the JSON files found. For example
#   Slurm:     sbatch --array=1-$(wc -l < OUT/tasks.txt) --wrap \
#                'sed -n "${SLURM_ARRAY_TASK_ID}p" OUT/tasks.txt | bash'
#   SSH hosts: parallel --sshloginfile hosts.txt --workdir . < OUT/tasks.txt
#              (or --sshlogin host1,host2; vemora_cli at the same path on each host)
# VEMORA_TASKS_ONLY=1 writes tasks.txt and stops, for handing it to such a scheduler.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/evaluate-many.sh FOLDER [WORKERS]" >&2
  exit 2
fi
folder=$(cd "$1" && pwd)
workers=${2:-1}
case $workers in
  '' | *[!0-9]* | 0)
    echo "WORKERS must be a whole number of at least 1, not '$workers'" >&2
    exit 2
    ;;
esac
out=${VEMORA_EVALUATION_OUT:-$folder/evaluations}
read -r -a group_sets <<<"${VEMORA_GROUP_SETS:-FMG GRAVITY,EULER_ANGLES FMG,GRAVITY,ANGULAR_VELOCITY,LINEAR_ACCELERATION,EULER_ANGLES}"
loso_groups=FMG

# One line per session: its folder and stamp, the form SESSION arguments take.
list_sessions() {
  find "$folder" -maxdepth 2 -path "$out" -prune -o -type f \
    -regextype posix-extended -regex '.*/[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{4}_raw_[^/]*\.csv' \
    -print | sed -E 's#(/[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{4}_)raw_[^/]*\.csv$#\1#' | sort -u
}

# A task's name: the session's place under FOLDER and the groups, as one file name.
task_name() {
  local session=${1#"$folder"/} groups=$2
  printf '%s%s' "${session//\//_}" "${groups//,/-}"
}

write_tasks() {
  local cli=$1
  mkdir -p "$out/json" "$out/logs"
  : >"$out/tasks.txt"
  : >"$out/tasks.index"
  local session groups name
  # The longest task first (it trains once per session, on all the others), so that the
  # short ones fill the other workers meanwhile instead of leaving it to run alone last.
  name=leave_one_session_out_$loso_groups
  {
    printf '%q evaluate' "$cli"
    printf ' %q' "${sessions[@]}"
    printf ' --groups %q --json %q >%q 2>&1\n' "$loso_groups" "$out/json/$name.json" \
      "$out/logs/$name.log"
  } >>"$out/tasks.txt"
  printf '%s\tleave_one_session_out\tall\t%s\n' "$name" "$loso_groups" >>"$out/tasks.index"
  for session in "${sessions[@]}"; do
    for groups in "${group_sets[@]}"; do
      name=$(task_name "$session" "$groups")
      printf '%q evaluate %q --groups %q --json %q >%q 2>&1\n' "$cli" "$session" "$groups" \
        "$out/json/$name.json" "$out/logs/$name.log" >>"$out/tasks.txt"
      printf '%s\tcross_validation\t%s\t%s\n' "$name" "${session#"$folder"/}" "$groups" \
        >>"$out/tasks.index"
    done
  done
}

collect() {
  python3 - "$out" "$folder" <<'EOF'
import csv, json, os, sys

out, folder = sys.argv[1], sys.argv[2]
def share(value):
    return "" if value is None else repr(float(value))

with open(os.path.join(out, "evaluations.csv"), "w", newline="") as table_file:
    table = csv.writer(table_file, lineterminator="\n")
    table.writerow(["task", "kind", "session", "groups", "windows", "folds", "accuracy",
                    "lda_accuracy", "status"])
    with open(os.path.join(out, "tasks.index")) as index:
        for line in index:
            name, kind, session, groups = line.rstrip("\n").split("\t")
            path = os.path.join(out, "json", name + ".json")
            try:
                with open(path) as f:
                    figures = json.load(f)
            except (OSError, ValueError):
                table.writerow([name, kind, session, groups, "", "", "", "",
                                f"failed: see logs/{name}.log"])
                continue
            if kind == "cross_validation":
                table.writerow([name, kind, session, groups, figures["windows"],
                                figures["folds"], share(figures["accuracy"]),
                                share(figures["lda_accuracy"]), "ok"])
                continue
            held_out = figures["leave_one_session_out"]
            for s in held_out["sessions"]:
                session = os.path.relpath(s["session"], folder)
                table.writerow([name, "held_out", session, groups, s["windows"], "",
                                share(s["accuracy"]), "", "ok"])
            table.writerow([name, "held_out_mean", "all", groups, "", "",
                            share(held_out["mean_accuracy"]), "", "ok"])
EOF
}

mapfile -t sessions < <(list_sessions)
if [ ${#sessions[@]} -lt 2 ]; then
  echo "$folder holds ${#sessions[@]} session(s): leave-one-session-out needs two or more" >&2
  exit 1
fi

if [ -n "${VEMORA_COLLECT_ONLY:-}" ]; then
  collect
  echo "Collected into $out/evaluations.csv"
  exit 0
fi

if [ -d "$out" ] && [ -n "$(ls -A "$out")" ]; then
  echo "$out holds files already: evaluate never replaces an output, so move it away first" >&2
  exit 1
fi
"$repo/scripts/install-deps.sh" parallel python3
vemora_build_targets vemora_cli >/dev/null
write_tasks "$build/src/cli/vemora_cli"
task_count=$(wc -l <"$out/tasks.txt")
if [ -n "${VEMORA_TASKS_ONLY:-}" ]; then
  echo "$task_count tasks of ${#sessions[@]} sessions in $out/tasks.txt"
  exit 0
fi

start=$(date +%s.%N)
failed=0
parallel --will-cite --jobs "$workers" --joblog "$out/joblog.tsv" <"$out/tasks.txt" || failed=$?
end=$(date +%s.%N)
collect
seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
echo "Collected into $out/evaluations.csv"
echo "$task_count tasks of ${#sessions[@]} sessions on $workers workers in $seconds s" \
  "($failed failed; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds from its seed corpus.
#
# usage: run_fuzzer.sh <target> <seconds> <seed corpus> <dictionary> <work dir>
#
# New inputs are written to <work dir>/corpus, never to the seed corpus; an
# input that makes the target fail is kept as <work dir>/artifacts/crash-*
# (or leak-*, timeout-*), and the run fails.
set -euo pipefail
target=$1
seconds=$2
seeds=$3
dict=$4
work=$5

mkdir -p "$work/corpus" "$work/artifacts"
# The targets that read files write one per input: a memory file system
# keeps them from waiting on the disk.
scratch=$(mktemp -d "${VO_FUZZ_TMPDIR:-/dev/shm}/vo-fuzz-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -dict="$dict" \
  -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  echo "$(basename "$target"): failed (status $status); inputs kept in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2
fi
exit "$status"

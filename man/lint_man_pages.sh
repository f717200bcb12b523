#!/usr/bin/env bash
# Reads every man page with mandoc's linter and with groff at its strictest
# warning level; any message from either fails the test.
#
# usage: lint_man_pages.sh <mandoc> <groff> <page>...
set -uo pipefail

mandoc=$1
groff=$2
shift 2
status=0
for page in "$@"; do
  if ! messages=$("$mandoc" -T lint -W all "$page" 2>&1) || [ -n "$messages" ]; then
    printf 'mandoc, %s:\n%s\n' "$page" "$messages"
    status=1
  fi
  if ! messages=$("$groff" -man -ww -z "$page" 2>&1) || [ -n "$messages" ]; then
    printf 'groff, %s:\n%s\n' "$page" "$messages"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$# pages read without a message"
exit "$status"

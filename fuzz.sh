#!/usr/bin/env bash
# Runs every fuzz program for SECONDS each, one after another on one core,
# after replaying the saved findings (see tests/fuzz/run-fuzz.sh, which this
# calls, and the Fuzzing section of README.md).
# Usage: ./fuzz.sh SECONDS [program...]
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: ./fuzz.sh SECONDS [program...]" >&2
    exit 2
fi
exec tests/fuzz/run-fuzz.sh "$@"

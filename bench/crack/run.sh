#!/usr/bin/env bash
# Builds crack_bench, writes the held-out texts (crack/model/corpus.sh: every fifth man page
# of manpages-hu, which the model was not counted from) and runs it on them.
# Usage: bench/crack/run.sh [BUILD_DIR] [crack_bench options, e.g. --trials 200]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
cmake --build "$build" --target crack_bench
crack/model/corpus.sh "$build/crack-corpus" 2>/dev/null
"$build/bench/crack/crack_bench" "$build/crack-corpus/heldout.txt" "$@"

#!/usr/bin/env bash
# Rebuilds crack/model/hungarian.lm, the breaker's language model, from the texts of the Debian
# packages manpages-hu and hunspell-hu (crack/model/corpus.sh installs and reads them). The
# table is committed: neither the build nor CI runs this.
# Usage: crack/model/build-model.sh [BUILD_DIR]   (build/ by default, configured already)
# The held-out texts stay in BUILD_DIR/crack-corpus/heldout.txt for bench/crack.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
corpus="$build/crack-corpus"
crack/model/corpus.sh "$corpus"
cmake --build "$build" --target skalmo_model_build
"$build/crack/skalmo_model_build" "$corpus/train.txt" "$corpus/words.txt" crack/model/hungarian.lm
echo "crack/model/hungarian.lm: $(wc -c <crack/model/hungarian.lm) bytes" >&2

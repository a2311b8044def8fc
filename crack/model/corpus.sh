#!/usr/bin/env bash
# Writes the Hungarian texts the language model is counted from, as code page 1250, into DIR:
#   train.txt    the man pages of manpages-hu that the model learns from (GPL-3+)
#   heldout.txt  every fifth page, which the model never sees: the benchmark's prose
#   words.txt    the word list of hunspell-hu, one word a line (GPL-3+, LGPL-3+ or MPL-2.0+)
# Installs the two packages and the man page formatter when they are missing.
# Usage: crack/model/corpus.sh DIR
set -euo pipefail
out=${1:?usage: corpus.sh DIR}
mkdir -p "$out"

need=()
for p in manpages-hu hunspell-hu groff-base; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# One paragraph a line: a very long line length stops groff from wrapping and justifying, and
# the indentation is dropped. Lines without a Hungarian accented letter among their first
# words are mostly untranslated English, and the character tables of section 7 are no prose.
render() {
    zcat "$1" | preconv -e utf-8 | groff -Tutf8 -mandoc -rLL=5000n -rHY=0 -P-cbou 2>/dev/null |
        sed -e 's/^[[:space:]]*//' -e 's/[[:space:]][[:space:]]*/ /g' -e 's/ $//' |
        grep -v '^[A-ZÁÉÍÓÖŐÚÜŰ0-9_.-]*([0-9])' |
        awk 'length($0) >= 20 && /[áéíóöőúüűÁÉÍÓÖŐÚÜŰ]/' |
        iconv -c -f UTF-8 -t CP1250
}

: >"$out/train.txt"
: >"$out/heldout.txt"
i=0
while read -r page; do
    case "$page" in */man7/ascii.7.gz | */man7/iso-8859-*) continue ;; esac
    if [ $((i % 5)) -eq 2 ]; then
        render "$page" >>"$out/heldout.txt"
    else
        render "$page" >>"$out/train.txt"
    fi
    i=$((i + 1))
done < <(find /usr/share/man/hu -type f -name '*.gz' | LC_ALL=C sort)

# The translators' notes and the licence texts repeat on every page: each line is kept once,
# and a held-out line that the training texts hold is dropped.
awk '!seen[$0]++' "$out/train.txt" >"$out/train.tmp" && mv "$out/train.tmp" "$out/train.txt"
awk 'NR == FNR { seen[$0] = 1; next } !seen[$0]++' "$out/train.txt" "$out/heldout.txt" \
    >"$out/heldout.tmp" && mv "$out/heldout.tmp" "$out/heldout.txt"

# The word list's stems, without their affix flags.
tail -n +2 /usr/share/hunspell/hu_HU.dic | cut -f1 | sed 's,/.*,,' | grep -v '^$' |
    iconv -c -f UTF-8 -t CP1250 >"$out/words.txt"

wc -c "$out"/train.txt "$out"/heldout.txt "$out"/words.txt >&2

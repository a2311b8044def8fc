/*
 * Splits a text into coding units, optionally packs their non-blank bytes into one buffer, and
 * counts the characters a code cannot give back. Lost and LostCounter tally over a unit's code and
 * map the first hit back to the whole text through Unit::TextIndex. LostAsRead serves texts that
 * are not kept: it records the first hit's place and byte while that piece is at hand. CountFirst
 * counts everything up front for --strict and marks the tally known.
 */
#include "cli/Units.h"

#include "cli/Text.h"

#include <string>

std::size_t Unit::TextIndex(std::size_t k) const {
    if (!dropped)
        return begin + k;
    // code[k] is the k-th byte of text not dropped, so k counts down over kept bytes. For text "
    // ab" with the space dropped, k = 1 gives begin + 2.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(*dropped)[static_cast<unsigned char>(text[i])] && k-- == 0)
            return begin + i;
    return begin + text.size();
}

std::vector<Unit> UnitsOf(std::string_view text, bool lines) {
    std::vector<Unit> units;
    if (text.empty())
        return units;
    if (!lines)
        return {Unit{0, text, text}};
    for (std::size_t begin = 0;;) {
        const std::size_t lf = text.find('\n', begin);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        // Only a CR just before the LF is removed. "a\r\nb" gives units "a" at 0 and "b" at 3, and
        // a text ending in LF gives an empty last unit.
        if (lf != std::string_view::npos && end > begin && text[end - 1] == '\r')
            --end;
        units.push_back({begin, text.substr(begin, end - begin), text.substr(begin, end - begin)});
        if (lf == std::string_view::npos)
            return units;
        begin = lf + 1;
    }
}

void DropBlanks(std::vector<Unit>& units, std::size_t size, Code code, ByteBuffer& buffer,
                std::array<bool, 256>& dropped) {
    dropped.fill(false);
    for (const unsigned char c : {' ', '\t', '\r', '\n'})
        dropped[c] = true;
    if (code == Code::Shift)
        dropped[' '] = false; // the space is a character of the shift alphabet
    // Each unit's code is written into the buffer back to back and is never longer than its text.
    buffer.Reserve(size + 1);
    char* out = buffer.data();
    for (Unit& unit : units) {
        char* const start = out;
        for (const char c : unit.text) {
            *out = c;
            out += !dropped[static_cast<unsigned char>(c)];
        }
        unit.code = {start, static_cast<std::size_t>(out - start)};
        unit.dropped = &dropped;
    }
}

void Lost::Add(const OutsideFinder& finder, const Unit& unit, std::size_t at,
               std::string_view piece) {
    const std::size_t before = tally.count;
    tally.Add(finder, piece, at);
    // Only the call that takes the count from zero turns tally.first, an index in the unit's code,
    // into one in the whole text; later calls leave it as it is.
    if (!before && tally.count)
        tally.first = unit.TextIndex(tally.first);
}

namespace {

// The first lost character is `first`.
std::string LostText(std::size_t count, unsigned char first, bool encode, bool fromUtf8) {
    const bool one = count == 1;
    std::string why;
    if (encode)
        why = one ? "így a dekódolás nem adja vissza" : "így a dekódolás nem adja vissza őket";
    else
        why = one ? "ilyet a kódolás nem ír, a dekódolása értelmetlen"
                  : "ilyet a kódolás nem ír, a dekódolásuk értelmetlen";
    return std::to_string(count) + " karakter nincs a kód ábécéjében, " + why +
           (one ? ": " : "; az első: ") + CharacterText(first, fromUtf8);
}

void WarnAbout(const Options& options, std::size_t count, unsigned char first, const Place& place,
               const ErrorLines& errors) {
    errors.Own("figyelem: " + LostText(count, first, options.encode, !options.cp1250) + ", " +
               PlaceText(place));
}

unsigned char ByteAt(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

} // namespace

bool CountFirst(const Options& options, const OutsideFinder& finder, const std::vector<Unit>& units,
                std::string_view text, Lost& lost, const ErrorLines& errors) {
    // Without --strict nothing is counted here and lost stays unknown, so LostCounter counts while
    // encoding.
    if (!options.strict)
        return true;
    for (const Unit& unit : units)
        lost.Add(finder, unit, 0, unit.code);
    // known is set even when nothing is lost, so IfNeeded returns null and the encoder does not
    // count again.
    lost.known = true;
    if (!lost.tally.count)
        return true;
    errors.Own("elutasítva (--strict): " + LostText(lost.tally.count,
                                                    ByteAt(text, lost.tally.first), options.encode,
                                                    !options.cp1250));
    errors.Own(PlaceText(PlaceOf(text, lost.tally.first)));
    return false;
}

void WarnLost(const Options& options, const Lost& lost, std::string_view text,
              const ErrorLines& errors) {
    if (lost.tally.count)
        WarnAbout(options, lost.tally.count, ByteAt(text, lost.tally.first),
                  PlaceOf(text, lost.tally.first), errors);
}

void LostAsRead::Seen(std::size_t at, std::string_view piece) {
    // found is taken before Add, so only the call that finds the first lost character records its
    // place and byte.
    const bool found = tally_.count != 0;
    tally_.Add(finder_, piece, at);
    if (found)
        return;
    if (!tally_.count) {
        // Until one is found, every piece is passed, so lines_ holds the line feeds before the
        // current piece.
        lines_.Pass(piece, at);
        return;
    }
    // tally_.first is an index in the whole text, so subtracting the piece's start gives its
    // offset within the piece.
    const std::size_t offset = tally_.first - at;
    place_ = lines_.At(piece, at, offset);
    first_ = static_cast<unsigned char>(piece[offset]);
}

void LostAsRead::Warn(const Options& options, const ErrorLines& errors) const {
    if (tally_.count)
        WarnAbout(options, tally_.count, first_, place_, errors);
}

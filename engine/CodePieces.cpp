// The codes in pieces: the loops of Coders.h, each piece where the whole-text member would
// have put it, with the state a code carries across a piece's end (the key position, the
// keypad group still open) handed on.
#include "engine/CodePieces.h"

#include "engine/CipherState.h"
#include "engine/skalmo.h"

#include <algorithm>
#include <utility>

PieceRun::PieceRun(std::uint64_t total, Between between, std::size_t piece)
    : total_(total), between_(std::move(between)), piece_(std::max<std::size_t>(piece, 1)) {}

template <class Code> bool PieceRun::Over(std::size_t n, std::size_t unit, Code&& code) {
    const std::size_t piece = std::max(unit, piece_ / unit * unit);
    for (std::size_t at = 0; at < n;) {
        const std::size_t count = std::min(piece, n - at);
        code(at, count);
        at += count;
        done_ += count;
        if (between_ && !between_(done_, total_))
            return false;
    }
    return true;
}

std::optional<AnsiString> PieceRun::BinaryEncode(const AnsiString& text) {
    const std::string_view in = text.view();
    AnsiString result;
    result.SetLength(TextLength(in.size(), 8));
    char* out = result.data();
    if (!Over(in.size(), 1, [&](std::size_t at, std::size_t n) {
            BinaryEncodeInto(in.substr(at, n), out + 8 * at);
        }))
        return std::nullopt;
    return result;
}

std::optional<AnsiString> PieceRun::BinaryDecode(const AnsiString& code, BinaryVerdict& verdict) {
    const std::string_view in = code.view();
    verdict = BinaryVerdict::WrongLength;
    if (in.size() % 8 != 0)
        return AnsiString();
    AnsiString result;
    result.SetLength(TextLength(in.size() / 8));
    char* out = result.data();
    bool good = true;
    // Whole groups a piece; the rest of the code is not read once a piece holds a bad one.
    if (!Over(in.size(), 8, [&](std::size_t at, std::size_t n) {
            good = good && BinaryDecodeInto(in.substr(at, n), out + at / 8);
        }))
        return std::nullopt;
    verdict = good ? BinaryVerdict::Ok : BinaryVerdict::BadCharacter;
    if (!good)
        return AnsiString();
    return result;
}

std::optional<AnsiString> PieceRun::Shift(const skalmo& engine, std::string_view key,
                                          AnsiString text, char direction) {
    if (text.IsEmpty())
        return text; // the key is not looked at
    const ShiftCoder coder(engine.ShiftAlphabet, engine.ShiftPositionTable(), key, direction);
    char* data = text.data();
    const std::string_view in = text.view();
    // Our own copy, shifted in place; the text position picks the key digit.
    if (!Over(in.size(), 1,
              [&](std::size_t at, std::size_t n) { coder.Apply(in.substr(at, n), at, data + at); }))
        return std::nullopt;
    return text;
}

std::optional<std::size_t> PieceRun::KeypadLength(const skalmo& engine, std::string_view text) {
    std::size_t length = 0;
    if (!Over(text.size(), 1, [&](std::size_t at, std::size_t n) {
            length += engine.KeypadLoops().EncodedLength(text.substr(at, n));
        }))
        return std::nullopt;
    return length;
}

std::optional<AnsiString> PieceRun::KeypadEncode(const skalmo& engine, std::string_view text,
                                                 std::size_t length) {
    AnsiString result;
    result.SetLength(TextLength(length + 16)); // slack for the whole-slot copies
    char* out = result.data();
    if (!Over(text.size(), 1, [&](std::size_t at, std::size_t n) {
            out = engine.KeypadLoops().EncodeInto(text.substr(at, n), out);
        }))
        return std::nullopt;
    result.SetLength(TextLength(length));
    return result;
}

std::optional<AnsiString> PieceRun::KeypadDecode(const skalmo& engine, AnsiString code) {
    // In place, as the member decodes: every group yields one character from at least two, so
    // the result never overtakes what is still to be read.
    char* data = code.data();
    const std::string_view in = code.view();
    KeypadCoder::OpenGroup open;
    std::size_t length = 0;
    if (!Over(in.size(), 1, [&](std::size_t at, std::size_t n) {
            length += engine.KeypadLoops().DecodeInto(in.substr(at, n), data + length, &open);
        }))
        return std::nullopt;
    code.SetLength(TextLength(length)); // a group left open at the end is dropped
    return code;
}

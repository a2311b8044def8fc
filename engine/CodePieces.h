#pragma once
// The codes of the skalmo members run over a whole text in pieces, for a caller that lets the
// window draw itself and tells how far it is between them, on its one thread. Each gives the
// bytes of the member it stands for and raises its errors at the same character; a refusal
// that the member shows with ShowMessage is handed back instead, for the caller to show once
// its progress has gone. A run that is told to stop returns nothing.
//
//     PieceRun run(text.view().size(), [&](std::uint64_t done, std::uint64_t total) { ... });
//     std::optional<AnsiString> code = run.BinaryEncode(std::move(text));

#include "engine/Coders.h"
#include "vcl/core/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class skalmo;

class PieceRun {
public:
    // Told after every piece how many input bytes of `total` are done; false stops the run.
    using Between = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    // Input bytes a piece: at most about ten milliseconds of any code (the binary encoder's 8 MiB).
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    // `total`: the input bytes of every call this run makes (a keypad code is read twice:
    // once for its length, once to write it).
    PieceRun(std::uint64_t total, Between between, std::size_t piece = kPiece);

    // skalmo::BinaryEncode.
    std::optional<AnsiString> BinaryEncode(const AnsiString& text);
    // skalmo::BinaryDecode; its refusal is `verdict` (BinaryVerdictMessage), with the empty text.
    std::optional<AnsiString> BinaryDecode(const AnsiString& code, BinaryVerdict& verdict);

    // skalmo::ShiftText with `direction` 'o' or 'v' (the only ones it does not refuse).
    std::optional<AnsiString> Shift(const skalmo& engine, std::string_view key, AnsiString text,
                                    char direction);

    // The length of the keypad code of `text` (KeypadCoder::EncodedLength).
    std::optional<std::size_t> KeypadLength(const skalmo& engine, std::string_view text);
    // skalmo::KeypadEncode, given the length KeypadLength found.
    std::optional<AnsiString> KeypadEncode(const skalmo& engine, std::string_view text,
                                           std::size_t length);
    // skalmo::KeypadDecode.
    std::optional<AnsiString> KeypadDecode(const skalmo& engine, AnsiString code);

private:
    // Runs `code(offset, count)` over [0, n) in pieces of whole `unit`s, telling `between_`
    // after each; false once it said to stop.
    template <class Code> bool Over(std::size_t n, std::size_t unit, Code&& code);

    std::uint64_t total_;
    std::uint64_t done_ = 0;
    Between between_;
    std::size_t piece_;
};

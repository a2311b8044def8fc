#pragma once
// The command line's text handling: the input's final line break, places, message lines.

#include <cstddef>
#include <string>
#include <string_view>

// The length of `text` without one line break (LF or CR LF) at its very end.
std::size_t WithoutFinalLineBreak(std::string_view text);

// Where a character stands in a text: its line, column and number, all counted from 1, lines
// ending at LF (a CR counts as a character of its line).
struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t character = 1;
};
// The place of text[index].
Place PlaceOf(std::string_view text, std::size_t index);
// "hely: 2. sor, 17. oszlop (a 41. karakter)".
std::string PlaceText(const Place& place);

// The Hungarian definite article before a number as it is read out: "az" before 1, 5, 50,
// 1000, ... (egy, öt, ötven, ezer), "a" otherwise.
const char* ArticleFor(std::size_t number);

// How far the line feeds of one piece were counted, so that the places of one piece named in
// order cost one pass over it, not one each.
struct LineCursor {
    std::size_t at = 0;        // counted up to piece[at]
    std::size_t breaks = 0;    // line feeds in piece[0, at)
    std::size_t lineStart = 0; // the offset after the last of them, when there is one
};

// The line feeds of one piece: how many, and the offset after the last of them.
struct PieceLines {
    std::size_t count = 0;
    std::size_t afterLast = 0;
};
PieceLines CountLines(std::string_view piece);

// Follows the lines of a text read piece by piece, so that a place can be named in a piece
// after the pieces before it are gone.
class LineFollower {
public:
    // The place of piece[offset], where the piece starts at `base` in the whole text.
    Place At(std::string_view piece, std::size_t base, std::size_t offset) const;
    // The same, counting on from `cursor` when it lies at or before `offset` (else from the
    // piece's start) and leaving it at `offset`.
    Place At(std::string_view piece, std::size_t base, std::size_t offset,
             LineCursor& cursor) const;
    // Moves past a piece that starts at `base`, or one whose line feeds were counted.
    void Pass(std::string_view piece, std::size_t base) { Pass(CountLines(piece), base); }
    void Pass(const PieceLines& lines, std::size_t base);

private:
    std::size_t breaks_ = 0;    // line feeds before the current piece
    std::size_t lineStart_ = 0; // index of the first character after the last of them
};

// The character of a code page 1250 byte for a message: „x” and its code, U+XXXX when the text
// came as UTF-8, the byte's value otherwise.
std::string CharacterText(unsigned char byte, bool fromUtf8);

// A message in code page 1250 as one line of UTF-8: control characters, which would break the
// line or vanish, are shown by their visible Unicode pictures (LF as U+240A, and so on); the
// five bytes the code page leaves unassigned, C1 controls that a terminal may act on, as \x81.
std::string MessageLine(std::string_view cp1250);

// Bytes from outside (an argument, a file name) as UTF-8 for one message line, by the same
// rule: C0 controls and DEL as their pictures, C1 controls and every byte that is not part of
// valid UTF-8 as \xFF (backslash, x, two upper-case hex digits per byte).
std::string VisibleText(std::string_view bytes);

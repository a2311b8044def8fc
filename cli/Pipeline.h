#pragma once
// One pipeline for every command: a source that reads the input piece by piece and holds back
// its final line break, the conversion from UTF-8, a splitter into the units a code takes (the
// text, or its lines with --lines, without blanks with -i), one piece coder per code and the
// result writer. One tracker follows the places of the text and the characters a code loses.
// What must see the whole text before writing collects it and replays it as one piece.

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Outside.h"
#include "cli/Stream.h"
#include "cli/Text.h"
#include "cli/Utf8.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the run stands: a refusal, or standard output that could not be written, with the lines
// that report it.
struct Verdict {
    int status = 0; // kSuccess
    std::vector<std::string> lines;

    // Both return false, so that a coder can end with them.
    bool Refuse(std::vector<std::string> report);
    bool Unwritten(int error);
    void Report(const ErrorLines& errors) const;
};

// A part of one unit as its coder reads it, and where it stands in the text.
struct Span {
    std::string_view code;                          // what the coder reads
    std::size_t at = 0;                             // the text index of raw[0]
    std::string_view raw;                           // the same part as read, blanks included
    const std::array<bool, 256>* dropped = nullptr; // what -i dropped, if anything

    // The text index of code[k].
    std::size_t TextIndex(std::size_t k) const;
};

// The lines of the last piece the conversion handed on, where it stands in the text, so that the
// tracker, when it gets that very piece, need not count them again.
struct CountedPiece {
    const char* data = nullptr;
    std::size_t size = 0;
    std::size_t base = 0;
    PieceLines lines;
};

// Follows the text as the coders get it, so that a place in the current piece can be named,
// and counts the characters a code cannot give back, keeping the first one's byte and place.
class Tracker {
public:
    // The next piece of the text; its place is named until End().
    void Begin(std::string_view piece) {
        piece_ = piece;
        cursor_ = {};
    }
    void End();
    std::size_t base() const { return base_; }
    // Takes the lines of a piece from `counted` when it is the piece that ends.
    void Reuse(const CountedPiece* counted) { counted_ = counted; }
    // The place of the text's character `index`, which lies in the current piece. Places named
    // in the order of the text (an open group at the end of every line) count each line feed
    // once.
    Place At(std::size_t index) { return lines_.At(piece_, base_, index - base_, cursor_); }

    // Counts the lost characters of span.code[from, from + length).
    void Lose(const OutsideFinder& finder, const Span& span, std::size_t from, std::size_t length);
    std::size_t lost() const { return lost_; }
    // "N karakter nincs a kód ábécéjében, ...": the count and the first of them.
    std::string LostText(const Options& options) const;
    const Place& firstLost() const { return firstPlace_; }

private:
    std::string_view piece_;
    std::size_t base_ = 0;
    LineFollower lines_;
    const CountedPiece* counted_ = nullptr;
    LineCursor cursor_;
    std::size_t lost_ = 0;
    Place firstPlace_;
    unsigned char firstByte_ = 0;
};

// A coder of one code and direction, fed unit by unit.
class PieceCoder {
public:
    virtual ~PieceCoder() = default;
    // The next part of the current unit (never empty). False when the coder stops: the verdict
    // tells why.
    virtual bool Code(const Span& span) = 0;
    // The current unit ends: a line with --lines, else the whole text (not called for an empty
    // text).
    virtual bool EndUnit() = 0;
    // The end of the text: a decoder writes its result now.
    virtual bool Finish() = 0;
};

// Takes the text piece by piece.
class TextSink {
public:
    // False when nothing more is wanted.
    virtual bool Text(std::string_view piece) = 0;

protected:
    ~TextSink() = default;
};

// The text into units, with -i without the blanks that are not characters of the code. A piece
// never ends in the CR of a CR LF (the source sees to it).
class Splitter final : public TextSink {
public:
    Splitter(const Options& options, PieceCoder& coder, Tracker& tracker);
    bool Text(std::string_view piece) override;
    // The end of the text: closes the last unit and finishes the coder.
    bool Finish();

private:
    bool emit(std::string_view raw, std::size_t at);

    PieceCoder& coder_;
    Tracker& tracker_;
    bool lines_;
    bool drop_;
    bool any_ = false;
    std::array<bool, 256> dropped_{};
    ByteBuffer compact_;
};

// Holds the text until `limit` bytes are there, then hands it on as one piece and passes the
// rest straight through; with no one to hand it to, it holds everything.
class Collector final : public TextSink {
public:
    Collector(std::size_t limit, TextSink* next)
        : limit_(limit), next_(next), passing_(next && limit == 0) {}
    bool Text(std::string_view piece) override;
    // Hands on what it still holds.
    bool Flush();
    std::string_view view() const { return held_.view(); }

private:
    std::size_t limit_;
    TextSink* next_;
    bool passing_;
    ByteBuffer held_;
    std::size_t capacity_ = 0;
};

// How reading the input ended.
enum class ReadEnd { Done, Failed, Stopped, NotConverted };

// Reads `fd` to its end through one reused buffer and hands its text to `sink`, converted from
// UTF-8 with `utf8` unless it is null, without the input's final line break (LF or CR LF).
// Once the sink wants no more, reading stops, unless the input is UTF-8 and `verdict` is a
// refusal: then the rest is still converted (a conversion error outranks every refusal) but
// handed on no more. Failed sets `error`; NotConverted sets `message`. The lines of each piece
// converted are left in `counted`, if given.
ReadEnd ReadText(int fd, transcode::Utf8ToCp1250* utf8, TextSink& sink, const Verdict& verdict,
                 int& error, std::string& message, CountedPiece* counted = nullptr);

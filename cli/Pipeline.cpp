/*
 * Reads the input, splits it into the units a piece coder takes, and keeps the verdict and the
 * places of the text. ReadText reads the descriptor into one buffer and holds back up to three
 * trailing bytes, so that a final line break or a CR LF cut between reads is seen whole. It
 * converts from UTF-8 in place when asked and hands each piece to a sink, a Splitter or a
 * Collector in front of one. The Splitter brackets each piece with the Tracker's Begin and End,
 * cuts it into units, drops blanks for -i and calls the coder. CountedPiece lets the Tracker reuse
 * the line counts the Converter already made for the same piece.
 */
#include "cli/Pipeline.h"

#include "cli/Cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

bool Verdict::Refuse(std::vector<std::string> report) {
    // A later call replaces the earlier status and lines, so only the latest refusal or write
    // failure is reported.
    status = kRefused;
    lines = std::move(report);
    return false;
}

bool Verdict::Unwritten(int error) {
    status = kFailure;
    lines = {"nem sikerült írni a szabványos kimenetre: " + SystemReason(error)};
    return false;
}

void Verdict::Report(const ErrorLines& errors) const {
    for (const std::string& line : lines)
        errors.Own(line);
}

std::size_t Span::TextIndex(std::size_t k) const {
    // Without -i, code and raw are the same bytes, so the index just shifts by at.
    if (!dropped)
        return at + k;
    // Near the end (where an open group starts) it is shorter to count from there.
    if (k >= code.size() / 2) {
        // Counting kept characters from the back: for raw "0 1 1" with code "011" and k = 2, after
        // is 1, and the last '1' (raw index 4) is the one.
        std::size_t after = code.size() - k; // kept characters from code[k] on
        for (std::size_t i = raw.size(); i-- > 0;)
            if (!(*dropped)[static_cast<unsigned char>(raw[i])] && --after == 0)
                return at + i;
    }
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(*dropped)[static_cast<unsigned char>(raw[i])] && k-- == 0)
            return at + i;
    // Reached when k is not below code.size(): one past the last kept character, the end of raw.
    return at + raw.size();
}

void Tracker::End() {
    // The converter's line counts are reused only for the very piece it handed on, matched by
    // address, size and base; any other piece is counted afresh.
    if (counted_ && counted_->data == piece_.data() && counted_->size == piece_.size() &&
        counted_->base == base_)
        lines_.Pass(counted_->lines, base_);
    else
        lines_.Pass(piece_, base_);
    // base_ becomes the text index of the next piece's first byte.
    base_ += piece_.size();
    piece_ = {};
}

void Tracker::Lose(const OutsideFinder& finder, const Span& span, std::size_t from,
                   std::size_t length) {
    std::size_t first = 0;
    const std::size_t n = finder.Count(span.code.substr(from, length), first);
    // Only the first lost character's place and byte are kept; later ones only add to the count.
    if (n && !lost_) {
        const std::size_t index = span.TextIndex(from + first);
        firstPlace_ = At(index);
        // index - span.at is its offset in raw, which still holds what -i dropped, so the byte is
        // the character as read.
        firstByte_ = static_cast<unsigned char>(span.raw[index - span.at]);
    }
    lost_ += n;
}

std::string Tracker::LostText(const Options& options) const {
    // Picks singular or plural wording by the count and a reason by the direction, then names the
    // first lost byte.
    const bool one = lost_ == 1;
    std::string why;
    if (options.encode)
        why = one ? "így a dekódolás nem adja vissza" : "így a dekódolás nem adja vissza őket";
    else
        why = one ? "ilyet a kódolás nem ír, a dekódolása értelmetlen"
                  : "ilyet a kódolás nem ír, a dekódolásuk értelmetlen";
    return std::to_string(lost_) + " karakter nincs a kód ábécéjében, " + why +
           (one ? ": " : "; az első: ") + CharacterText(firstByte_, !options.cp1250);
}

Splitter::Splitter(const Options& options, PieceCoder& coder, Tracker& tracker)
    : coder_(coder), tracker_(tracker), lines_(options.lines), drop_(options.ignoreSpace) {
    if (drop_) {
        // With -i, space, tab, CR and LF are dropped before coding.
        for (const unsigned char c : {' ', '\t', '\r', '\n'})
            dropped_[c] = true;
        if (options.code == Code::Shift)
            dropped_[' '] = false; // the space is a character of the shift alphabet
    }
}

bool Splitter::emit(std::string_view raw, std::size_t at) {
    if (raw.empty())
        return true;
    Span span{raw, at, raw, nullptr};
    if (drop_) {
        // The compacted code is never longer than raw, so raw.size() bytes suffice.
        compact_.Reserve(raw.size());
        char* out = compact_.data();
        // Every byte is stored, but the cursor moves only past kept ones, so a dropped byte is
        // overwritten by the next: "0 1" compacts to "01".
        for (const char c : raw) {
            *out = c;
            out += !dropped_[static_cast<unsigned char>(c)];
        }
        span.code = {compact_.data(), static_cast<std::size_t>(out - compact_.data())};
        span.dropped = &dropped_;
        // A span of nothing but blanks is not handed on, since a coder's span is never empty.
        if (span.code.empty())
            return true;
    }
    return coder_.Code(span);
}

bool Splitter::Text(std::string_view piece) {
    if (piece.empty())
        return true;
    any_ = true;
    tracker_.Begin(piece);
    // base is the text index of piece[0], so base + from is where each line's part of the piece
    // starts.
    const std::size_t base = tracker_.base();
    bool going = true;
    if (!lines_) {
        going = emit(piece, base);
    } else {
        for (std::size_t from = 0; going;) {
            // With --lines each LF ends a unit; the part after the last LF continues into the next
            // piece, so it is emitted without EndUnit.
            const void* lf = std::memchr(piece.data() + from, '\n', piece.size() - from);
            if (!lf) {
                going = emit(piece.substr(from), base + from);
                break;
            }
            const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data());
            // A CR right before the LF belongs to the line break and is not coded; end > from
            // keeps the check inside the current line, and keeps an empty first line from reading
            // before the piece.
            const std::size_t cut = end > from && piece[end - 1] == '\r' ? end - 1 : end;
            // EndUnit is skipped once emit has stopped the coder.
            going = emit(piece.substr(from, cut - from), base + from) && coder_.EndUnit();
            from = end + 1;
        }
    }
    // End runs even after a stop, so base_ still moves past the piece.
    tracker_.End();
    return going;
}

bool Splitter::Finish() {
    // An empty text has no unit and gets no EndUnit; otherwise this closes the last unit, which no
    // LF ended because the source holds back the final line break.
    if (any_ && !coder_.EndUnit())
        return false;
    return coder_.Finish();
}

bool Collector::Text(std::string_view piece) {
    // After the limit was reached, every later piece goes straight on.
    if (passing_)
        return next_->Text(piece);
    const std::size_t size = held_.size();
    if (size + piece.size() > capacity_) {
        // A look-ahead takes its room at once (huge pages, no copies as it grows); what holds
        // everything doubles.
        const std::size_t grown = next_ && capacity_ == 0 ? limit_ + 2 * kReadChunk : capacity_ * 2;
        capacity_ = std::max(size + piece.size(), grown);
        held_.Reserve(capacity_);
    }
    held_.Resize(size + piece.size());
    std::memcpy(held_.data() + size, piece.data(), piece.size());
    // Below the limit, or with nowhere to send it, the text stays held; reaching the limit hands
    // all of it on once, as one piece.
    if (!next_ || held_.size() < limit_)
        return true;
    passing_ = true;
    return next_->Text(held_.view());
}

bool Collector::Flush() {
    // Text that was already passed on, or with nothing to hand it to, leaves nothing to flush.
    if (passing_ || !next_)
        return true;
    passing_ = true;
    return next_->Text(held_.view());
}

namespace {

// Not io::ReadPiece: that one waits on a non-blocking descriptor, and a filter handed one
// reports what read() says, as cat does.
ssize_t ReadSome(int fd, char* to, std::size_t room, int& error) {
    for (;;) {
        const ssize_t got = read(fd, to, room);
        // Interrupted reads are retried; any other error leaves errno in `error`, and 0 means the
        // end of input.
        if (got >= 0 || errno != EINTR) {
            if (got < 0)
                error = errno;
            return got;
        }
    }
}

// The conversion stage: converts a piece in place and follows its lines, so that a character
// that does not convert can be named.
class Converter {
public:
    Converter(transcode::Utf8ToCp1250* utf8, CountedPiece* counted)
        : utf8_(utf8), counted_(counted) {}
    // The text of `raw`, converted in place; empty with Failed() after a fault.
    std::string_view Convert(char* raw, std::size_t size) {
        // Without conversion the raw bytes are the text.
        if (!utf8_)
            return {raw, size};
        // Converts into the same buffer; n is the converted length.
        const std::size_t n = utf8_->Convert({raw, size}, raw);
        const std::string_view text(raw, n);
        if (utf8_->Failed()) {
            // The fault's place is taken at offset n of this piece, right after what converted.
            place_ = lines_.At(text, base_, n);
            return {};
        }
        const PieceLines lines = CountLines(text);
        lines_.Pass(lines, base_);
        // Left for the Tracker, which reuses these line counts when this exact piece reaches it.
        if (counted_)
            *counted_ = {text.data(), n, base_, lines};
        base_ += n;
        return text;
    }
    bool Finish() {
        if (!utf8_ || utf8_->Finish())
            return true;
        // A fault that Finish reports is placed at the end of the text.
        place_ = lines_.At({}, base_, 0);
        return false;
    }
    bool Failed() const { return utf8_ && utf8_->Failed(); }
    std::string Message() const { return Utf8FaultMessage(utf8_->Fault(), place_); }

private:
    transcode::Utf8ToCp1250* utf8_;
    CountedPiece* counted_;
    LineFollower lines_;
    std::size_t base_ = 0;
    Place place_;
};

} // namespace

ReadEnd ReadText(int fd, transcode::Utf8ToCp1250* utf8, TextSink& sink, const Verdict& verdict,
                 int& error, std::string& message, CountedPiece* counted) {
    ByteBuffer chunk;
    // Reads go to chunk + held with room kReadChunk, and held is at most 3 (two bytes plus a CR),
    // so this size is never exceeded.
    chunk.Reserve(kReadChunk + 3);
    Converter converter(utf8, counted);
    bool wanted = true;
    // Hands on the text of chunk[0, usable).
    const auto hand = [&](std::size_t usable) {
        const std::string_view text = converter.Convert(chunk.data(), usable);
        if (converter.Failed())
            return false;
        if (wanted && !text.empty())
            wanted = sink.Text(text);
        // After the sink stops, reading goes on only for UTF-8 input under a refusal, so that a
        // later conversion error can still be reported.
        return wanted || (utf8 && verdict.status == kRefused);
    };
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data() + held, kReadChunk, error);
        if (got < 0)
            return ReadEnd::Failed;
        if (got == 0)
            break;
        const std::size_t have = held + static_cast<std::size_t>(got);
        // The last two bytes may be the final line break, and a CR may be the first half of a
        // CR LF that the next piece finishes.
        std::size_t usable = have - std::min<std::size_t>(have, 2);
        // With have = 10, usable starts at 8; if byte 7 is a CR, usable becomes 7 and held is 3.
        if (usable && chunk.data()[usable - 1] == '\r')
            --usable;
        held = have - usable;
        char tail[3];
        // The tail is copied out before it moves to the front, because the two ranges can overlap,
        // e.g. usable 1 and held 3.
        std::memcpy(tail, chunk.data() + usable, held);
        if (usable && !hand(usable)) {
            if (converter.Failed()) {
                message = converter.Message();
                return ReadEnd::NotConverted;
            }
            // The sink wants no more, or the refusal it left needs no further converting.
            return ReadEnd::Stopped;
        }
        std::memcpy(chunk.data(), tail, held);
    }
    // At the end, the held bytes lose the input's final LF or CR LF before the last hand-over.
    const std::size_t rest = WithoutFinalLineBreak({chunk.data(), held});
    // A stopped sink here is no conversion failure, and the converter's Finish is still checked.
    if ((rest && !hand(rest) && converter.Failed()) || !converter.Finish()) {
        message = converter.Message();
        return ReadEnd::NotConverted;
    }
    // Done only when the sink never stopped wanting text.
    return wanted ? ReadEnd::Done : ReadEnd::Stopped;
}

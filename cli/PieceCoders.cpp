/*
 * Holds the encoders and decoders the splitter feeds unit by unit. Each works through its span in
 * fixed-size chunks, so that its output buffer is reserved once. Encoders translate a chunk into
 * their reused buffer and write it at once, counting through the tracker the characters their code
 * cannot give back; a failed write becomes an Unwritten verdict. Decoders append to a HeldResult
 * and carry across spans what a span boundary cut in two (a partial group of eight binary digits,
 * an open keypad group). They refuse the code on a bad character or at the unit's end, and write
 * the held result in Finish.
 */
#include "cli/PieceCoders.h"

#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Chunk lengths are in input bytes, and the output buffers are sized from them; binary writes
// eight digits per byte, so 16 KiB of text fills 128 KiB.
constexpr std::size_t kBinaryChunk = std::size_t{16} << 10;
constexpr std::size_t kKeypadChunk = std::size_t{32} << 10;
constexpr std::size_t kShiftChunk = std::size_t{64} << 10;

// The index of the first character of `code` other than "0" and "1", or code.size().
std::size_t FirstNonBinary(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] != '0' && code[i] != '1')
            return i;
    return code.size();
}

} // namespace

BinaryEncoder::BinaryEncoder(const CoderContext& c) : c_(c) {
    // A chunk of at most kBinaryChunk bytes becomes exactly eight times as many digits, so this
    // one reservation holds any chunk, including the shorter last one that substr clips.
    out_.Reserve(kBinaryChunk * 8);
}

bool BinaryEncoder::Code(const Span& span) {
    for (std::size_t at = 0; at < span.code.size(); at += kBinaryChunk) {
        const std::string_view chunk = span.code.substr(at, kBinaryChunk);
        BinaryEncodeInto(chunk, out_.data());
        if (!c_.writer.WriteAscii({out_.data(), chunk.size() * 8}))
            return c_.verdict.Unwritten(c_.writer.error());
    }
    return true;
}

bool BinaryEncoder::EndUnit() {
    // Without --lines the whole text is one unit and nothing is added. With it, each unit ends in
    // a line break, and a failed write turns into the Unwritten verdict, which returns false.
    return !c_.options.lines || c_.writer.EndLine() || c_.verdict.Unwritten(c_.writer.error());
}

KeypadEncoder::KeypadEncoder(const CoderContext& c, const KeypadCoder& coder, bool write)
    : c_(c), coder_(coder), finder_(coder.Positions()), write_(write) {
    // A counting first pass writes nothing, so it reserves nothing; otherwise each input byte
    // takes at most MaxRunLength output characters.
    if (write_)
        out_.Reserve(kKeypadChunk * coder.MaxRunLength() + 16);
}

bool KeypadEncoder::Code(const Span& span) {
    for (std::size_t at = 0; at < span.code.size(); at += kKeypadChunk) {
        const std::string_view chunk = span.code.substr(at, kKeypadChunk);
        if (!write_) {
            // First pass: only the lost characters are counted, chunk by chunk, with the same
            // offsets the writing pass uses.
            c_.tracker.Lose(finder_, span, at, chunk.size());
            continue;
        }
        const char* end = coder_.EncodeInto(chunk, out_.data());
        c_.tracker.Lose(finder_, span, at, chunk.size());
        // The encoded length varies per character, so the end pointer the coder returns gives the
        // number of bytes to write.
        if (!c_.writer.WriteAscii({out_.data(), static_cast<std::size_t>(end - out_.data())}))
            return c_.verdict.Unwritten(c_.writer.error());
    }
    return true;
}

bool KeypadEncoder::EndUnit() {
    return !write_ || !c_.options.lines || c_.writer.EndLine() ||
           c_.verdict.Unwritten(c_.writer.error());
}

ShiftEncoder::ShiftEncoder(const CoderContext& c, const ShiftCoder& coder,
                           const PositionTable& positions, bool write)
    : c_(c), coder_(coder), finder_(positions), write_(write) {
    // The shift writes one byte per input byte.
    out_.Reserve(kShiftChunk);
}

bool ShiftEncoder::Code(const Span& span) {
    for (std::size_t at = 0; at < span.code.size(); at += kShiftChunk) {
        const std::string_view chunk = span.code.substr(at, kShiftChunk);
        // Once a failure is recorded the shift is not applied again; a first pass whose coder
        // cannot fail skips it altogether and only counts lost characters.
        if (failure_.empty() && (write_ || !coder_.CannotFail())) {
            std::size_t failedAt = 0;
            try {
                // position_ + at is this chunk's offset in the unit, the position the key is
                // applied from; failedAt comes back in the same unit positions, so subtracting
                // position_ gives the index in span.code.
                coder_.Apply(chunk, position_ + at, out_.data(), &failedAt);
            } catch (const Exception& e) {
                failure_ = {MessageLine(e.Message.view()),
                            PlaceText(c_.tracker.At(span.TextIndex(failedAt - position_)))};
                if (write_) // the first pass found nothing, so this cannot happen
                    return c_.verdict.Refuse(failure_);
            }
        }
        c_.tracker.Lose(finder_, span, at, chunk.size());
        if (write_ && !c_.writer.Write({out_.data(), chunk.size()}))
            return c_.verdict.Unwritten(c_.writer.error());
    }
    // A unit may arrive in several spans, so the offset carries over until EndUnit resets it.
    position_ += span.code.size();
    return true;
}

bool ShiftEncoder::EndUnit() {
    // The key restarts with each unit.
    position_ = 0;
    return !write_ || !c_.options.lines || c_.writer.EndLine() ||
           c_.verdict.Unwritten(c_.writer.error());
}

void HeldResult::Expect(std::size_t bytes) {
    // Zero means the size is unknown and leaves all growth to Room.
    if (bytes)
        bytes_.Resize(bytes + 16);
}

char* HeldResult::Room(std::size_t more) {
    // Growth example: an empty buffer asked for 10 bytes gets 65536; a full 65536-byte one asked
    // for 1 more gets 131072.
    if (size_ + more > bytes_.size()) {
        // Geometric growth: realloc moves large blocks by remapping, not copying.
        bytes_.Resize(std::max(size_ + more, std::max<std::size_t>(bytes_.size() * 2, 1 << 16)));
    }
    return bytes_.data() + size_;
}

bool HeldResult::Write(ResultWriter& writer, Verdict& verdict) const {
    return writer.Write({bytes_.data(), size_}) || verdict.Unwritten(writer.error());
}

void BinaryDecoder::bad(const Span& span) {
    bad_ = true;
    // The first non-binary character of this span is the fault, since digits carried from earlier
    // spans were checked when their span was at hand.
    badPlace_ = c_.tracker.At(span.TextIndex(FirstNonBinary(span.code)));
}

bool BinaryDecoder::Code(const Span& span) {
    std::string_view code = span.code;
    length_ += code.size();
    // length_ keeps growing after a bad character, so EndUnit can still report a wrong length,
    // which it ranks above the bad character.
    if (bad_)
        return true; // only the length counts now
    if (carried_) {
        // Completes a group cut by the previous span: with 3 digits carried and a 2-digit span,
        // take is 2, carried_ becomes 5, and the group waits for the next span.
        const std::size_t take = std::min(8 - carried_, code.size());
        std::memcpy(carry_ + carried_, code.data(), take);
        carried_ += take;
        code.remove_prefix(take);
        if (carried_ < 8) {
            // The whole span went into the carry, so it is checked here, before the group is
            // complete.
            if (FirstNonBinary(span.code) < span.code.size())
                bad(span);
            return true;
        }
        carried_ = 0;
        if (!BinaryDecodeInto({carry_, 8}, result_.Room(1))) {
            bad(span); // the digits carried from earlier pieces were checked there
            return true;
        }
        result_.Add(1);
    }
    // Only whole groups of eight are decoded now: 21 remaining digits give 2 bytes and a 5-digit
    // tail for the next span.
    const std::size_t whole = code.size() / 8 * 8;
    if (!BinaryDecodeInto(code.substr(0, whole), result_.Room(whole / 8))) {
        bad(span);
        return true;
    }
    result_.Add(whole / 8);
    const std::string_view tail = code.substr(whole);
    // The tail is not decoded yet, so it is checked here for anything but 0 and 1.
    if (FirstNonBinary(tail) < tail.size()) {
        bad(span);
        return true;
    }
    std::memcpy(carry_, tail.data(), tail.size());
    carried_ = tail.size();
    return true;
}

bool BinaryDecoder::EndUnit() {
    const bool lines = c_.options.lines;
    BinaryVerdict verdict = BinaryVerdict::Ok;
    // A digit count that is not a multiple of 8 is reported as a wrong length even when the unit
    // also has a bad character.
    if (length_ % 8 != 0)
        verdict = BinaryVerdict::WrongLength;
    else if (bad_)
        verdict = BinaryVerdict::BadCharacter;
    if (verdict != BinaryVerdict::Ok) {
        std::vector<std::string> report{MessageLine(BinaryVerdictMessage(verdict))};
        if (verdict == BinaryVerdict::BadCharacter)
            report.push_back(PlaceText(badPlace_));
        else if (lines)
            report.push_back("hely: " + std::to_string(unit_) + ". sor");
        return c_.verdict.Refuse(std::move(report));
    }
    if (lines) {
        *result_.Room(1) = '\n';
        result_.Add(1);
    }
    // Reaching here means no bad character was seen, so bad_ is already false; unit_ numbers the
    // next line for reports.
    length_ = carried_ = 0;
    ++unit_;
    return true;
}

bool KeypadDecoder::Code(const Span& span) {
    const std::string_view code = span.code;
    // How many characters of an open group came from earlier spans, used below to tell whether the
    // group still open began in this span.
    const std::size_t carried = open_.count;
    std::ptrdiff_t failedAt = 0;
    try {
        // At most one character per bar, and every group holds two characters at least.
        result_.Add(coder_.DecodeInto(code, result_.Room(code.size()), &open_, &failedAt));
    } catch (const Exception& e) {
        // A negative failedAt points into the group carried from earlier spans; its start was
        // saved in openStart_ while its own span was at hand.
        const Place place = failedAt < 0
                                ? openStart_
                                : c_.tracker.At(span.TextIndex(static_cast<std::size_t>(failedAt)));
        return c_.verdict.Refuse({MessageLine(e.Message.view()), PlaceText(place)});
    }
    // A group left open that began in this span: its place, while the span is at hand.
    if (open_.count && (carried == 0 || open_.count != carried + code.size()))
        openStart_ = c_.tracker.At(span.TextIndex(code.size() - open_.count));
    return true;
}

bool KeypadDecoder::EndUnit() {
    open_ = {}; // an open group at a unit's end is dropped
    // With --lines, each unit's decoded text ends in LF, which Finish writes with the rest.
    if (c_.options.lines) {
        *result_.Room(1) = '\n';
        result_.Add(1);
    }
    return true;
}

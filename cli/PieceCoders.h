#pragma once
// The piece coders of the pipeline, one per code and direction. Encoders write as they go;
// decoders hold their result until the end, since the last piece can still refuse the code.

#include "cli/Options.h"
#include "cli/Outside.h"
#include "cli/Pipeline.h"
#include "cli/Stream.h"
#include "engine/Coders.h"

#include <cstddef>

// What every coder is given.
struct CoderContext {
    const Options& options;
    ResultWriter& writer;
    Tracker& tracker;
    Verdict& verdict;
    std::size_t inputSize = 0; // of a regular file, else 0: what a decoder's result needs at most
};

class BinaryEncoder final : public PieceCoder {
public:
    explicit BinaryEncoder(const CoderContext& c);
    bool Code(const Span& span) override;
    bool EndUnit() override;
    bool Finish() override { return true; }

private:
    CoderContext c_;
    ByteBuffer out_;
};

// With `write` false it only counts the characters it cannot give back (a first pass).
class KeypadEncoder final : public PieceCoder {
public:
    KeypadEncoder(const CoderContext& c, const KeypadCoder& coder, bool write);
    bool Code(const Span& span) override;
    bool EndUnit() override;
    bool Finish() override { return true; }

private:
    CoderContext c_;
    const KeypadCoder& coder_;
    const OutsideFinder finder_;
    bool write_;
    ByteBuffer out_;
};

// The shift both ways. The key restarts with every unit. With `write` false it is a first pass
// that writes nothing: it counts the lost characters and remembers where the shift fails first
// (Failed()), without stopping.
class ShiftEncoder final : public PieceCoder {
public:
    ShiftEncoder(const CoderContext& c, const ShiftCoder& coder, const PositionTable& positions,
                 bool write);
    bool Code(const Span& span) override;
    bool EndUnit() override;
    bool Finish() override { return true; }
    bool Failed() const { return !failure_.empty(); }
    const std::vector<std::string>& Failure() const { return failure_; }

private:
    CoderContext c_;
    const ShiftCoder& coder_;
    const OutsideFinder finder_;
    bool write_;
    std::size_t position_ = 0; // in the unit
    std::vector<std::string> failure_;
    ByteBuffer out_;
};

// A growing result held until the end; with --lines every unit's result ends in LF.
class HeldResult {
public:
    // Room for a result of at most `bytes` (0: unknown), taken at once: growing by reallocation
    // kept the copies of the smaller blocks resident.
    void Expect(std::size_t bytes);
    char* Room(std::size_t more); // where the next `more` bytes go
    void Add(std::size_t n) { size_ += n; }
    bool Write(ResultWriter& writer, Verdict& verdict) const;

private:
    ByteBuffer bytes_;
    std::size_t size_ = 0;
};

class BinaryDecoder final : public PieceCoder {
public:
    explicit BinaryDecoder(const CoderContext& c) : c_(c) { result_.Expect(c.inputSize / 8); }
    bool Code(const Span& span) override;
    bool EndUnit() override;
    bool Finish() override { return result_.Write(c_.writer, c_.verdict); }

private:
    void bad(const Span& span);

    CoderContext c_;
    HeldResult result_;
    char carry_[8] = {}; // the digits of a group cut by the end of a piece
    std::size_t carried_ = 0;
    std::size_t length_ = 0; // the unit's digits so far
    bool bad_ = false;       // a character other than 0 and 1 in the unit: only counting now
    Place badPlace_;
    std::size_t unit_ = 1;
};

class KeypadDecoder final : public PieceCoder {
public:
    KeypadDecoder(const CoderContext& c, const KeypadCoder& coder) : c_(c), coder_(coder) {
        result_.Expect(c.inputSize / 2); // every group holds two characters at least
    }
    bool Code(const Span& span) override;
    bool EndUnit() override;
    bool Finish() override { return result_.Write(c_.writer, c_.verdict); }

private:
    CoderContext c_;
    const KeypadCoder& coder_;
    HeldResult result_;
    KeypadCoder::OpenGroup open_;
    Place openStart_; // where the group still open began
};

// The engine's piece-by-piece UTF-8 and code page 1250 conversions on every kernel target: any
// bytes read as UTF-8 convert as the code page's own conversion does, whole or cut anywhere,
// in place, and a fault is named at the same byte; any bytes of the code page come back.

#include "engine/Transcode.h"
#include "fuzz/EveryTarget.h"
#include "fuzz/FuzzSupport.h"
#include "vcl/core/CodePage1250.h"

#include <string>
#include <vector>

namespace {

// `utf8` converted in place in pieces whose lengths the `cuts` bytes give (1 to 256 each, the
// last piece the rest): the text written, and the fault's offset in the whole text, if any.
bool InPieces(const std::string& utf8, std::string_view cuts, std::string& out,
              transcode::Utf8Fault& fault, std::size_t& faultAt) {
    transcode::Utf8ToCp1250 converter;
    std::size_t from = 0;
    for (std::size_t k = 0; from < utf8.size(); ++k) {
        const std::size_t length =
            k < cuts.size() ? static_cast<unsigned char>(cuts[k]) + 1 : utf8.size() - from;
        std::string piece = utf8.substr(from, length);
        const std::size_t written = converter.Convert(piece, piece.data());
        FUZZ_CHECK(written <= piece.size());
        out.append(piece, 0, written);
        FUZZ_CHECK(converter.Converted() == out.size());
        if (converter.Failed()) {
            fault = converter.Fault();
            faultAt = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + fault.at);
            return false;
        }
        from += piece.size();
    }
    if (converter.Finish())
        return true;
    fault = converter.Fault();
    faultAt = utf8.size() - static_cast<std::size_t>(-fault.at);
    return false;
}

void Check(const std::string& utf8, std::string_view cuts) {
    std::string expected;
    cp1250::Utf8Error error;
    const bool ok = cp1250::FromUtf8(utf8, expected, &error);

    std::string whole(utf8.size(), '\0');
    std::size_t written = 0;
    transcode::Utf8Fault fault;
    FUZZ_CHECK(transcode::Utf8ToCp1250Whole(utf8, whole.data(), written, fault) == ok);
    whole.resize(written);
    FUZZ_CHECK(whole == expected.substr(0, ok ? expected.size() : error.characterIndex - 1));
    if (!ok) {
        FUZZ_CHECK(static_cast<std::size_t>(fault.at) == error.byteOffset);
        FUZZ_CHECK((fault.kind == transcode::Utf8Fault::NotInCodePage) ==
                   (error.kind == cp1250::Utf8Error::Unrepresentable));
        if (fault.kind == transcode::Utf8Fault::NotInCodePage)
            FUZZ_CHECK(fault.codePoint == error.codePoint);
    }

    std::string pieces;
    transcode::Utf8Fault pieceFault;
    std::size_t pieceAt = 0;
    FUZZ_CHECK(InPieces(utf8, cuts, pieces, pieceFault, pieceAt) == ok);
    FUZZ_CHECK(pieces == whole);
    if (!ok) {
        FUZZ_CHECK(pieceAt == static_cast<std::size_t>(fault.at));
        FUZZ_CHECK(pieceFault.kind == fault.kind);
        FUZZ_CHECK(pieceFault.Bytes() == fault.Bytes());
        FUZZ_CHECK(pieceFault.codePoint == fault.codePoint);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view cuts = input.Bytes(input.Byte() % 16);
    const std::string_view text = input.Rest();
    // Short inputs repeated, so that they fill the vector loops' blocks too.
    const std::string longer = fuzz::Repeated(text, 200);
    fuzz::OnEveryTarget([&] {
        for (const std::string& bytes : {std::string(text), longer}) {
            Check(bytes, cuts);
            // The bytes as code page 1250, to UTF-8 and back.
            std::string utf8(transcode::kMaxUtf8PerByte * bytes.size(), '\0');
            utf8.resize(transcode::Cp1250ToUtf8(bytes, utf8.data()));
            FUZZ_CHECK(utf8 == cp1250::ToUtf8(bytes));
            Check(utf8, cuts);
        }
    });
    return 0;
}

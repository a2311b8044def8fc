// Code page 1250 conversions: every byte string survives UTF-8 and UTF-16 round trips, and any
// byte string read as UTF-8 or UTF-16 converts, or fails exactly where the error says.

#include "fuzz/FuzzSupport.h"
#include "vcl/core/CodePage1250.h"

#include <string>

namespace {

// Each byte of the input is its own code page character, so this round trip needs no valid input.
// AppendUtf8 writes after an "x" to show it keeps what the string already held.
void bytesRoundTrip(std::string_view bytes) {
    const std::string utf8 = cp1250::ToUtf8(bytes);
    std::string appended = "x";
    cp1250::AppendUtf8(bytes, appended);
    FUZZ_CHECK(appended == "x" + utf8);
    std::string back;
    FUZZ_CHECK(cp1250::FromUtf8(utf8, back));
    FUZZ_CHECK(back == bytes);
    FUZZ_CHECK(cp1250::FromUtf8Lossy(utf8) == bytes);

    const std::u16string utf16 = cp1250::ToUtf16(bytes);
    // One unit per byte means no byte becomes a surrogate pair.
    FUZZ_CHECK(utf16.size() == bytes.size());
    FUZZ_CHECK(cp1250::FromUtf16Lossy(utf16) == bytes);
}

void fromUtf8(std::string_view utf8) {
    std::string out;
    cp1250::Utf8Error error;
    const bool ok = cp1250::FromUtf8(utf8, out, &error);
    const std::string lossy = cp1250::FromUtf8Lossy(utf8);
    // The lossy reading never writes more bytes than it read.
    FUZZ_CHECK(lossy.size() <= utf8.size());
    if (ok) {
        FUZZ_CHECK(cp1250::ToUtf8(out) == utf8);
        FUZZ_CHECK(lossy == out);
        return;
    }
    // What was converted before the error is exactly the text in front of it.
    FUZZ_CHECK(error.byteOffset < utf8.size());
    FUZZ_CHECK(cp1250::ToUtf8(out) == utf8.substr(0, error.byteOffset));
    // characterIndex counts from one: with "ab" converted before the bad byte, out.size() is 2 and
    // the index is 3.
    FUZZ_CHECK(error.characterIndex == out.size() + 1);
    // The lossy result must begin with the strict prefix.
    FUZZ_CHECK(lossy.compare(0, out.size(), out) == 0);
    if (error.kind == cp1250::Utf8Error::Unrepresentable)
        FUZZ_CHECK(cp1250::FromUnicode(error.codePoint) < 0);
    else
        FUZZ_CHECK(error.codePoint == static_cast<unsigned char>(utf8[error.byteOffset]));
}

void fromUtf16(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    bool allMapped = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Byte pairs are read little-endian, so 0x41 0x00 gives unit 0x0041. An odd last byte is
        // dropped.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        allMapped = allMapped && cp1250::FromUnicode(units[i]) >= 0;
    }
    const std::string out = cp1250::FromUtf16Lossy(units);
    FUZZ_CHECK(out.size() <= units.size());
    // The round trip can only be exact when every unit had a code page byte.
    if (allMapped)
        FUZZ_CHECK(cp1250::ToUtf16(out) == units);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    bytesRoundTrip(input);
    fromUtf8(input);
    fromUtf16(input);
    return 0;
}

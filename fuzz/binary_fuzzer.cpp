// The binary code: any bytes as a code are decoded or refused with exactly one of the two
// messages; any bytes as a text encode to 8 digits a byte and decode back unchanged.

#include "engine/skalmo.h"
#include "fuzz/EveryTarget.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingPresenter.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>

namespace {

const AnsiString kLengthMessage = "Nem megfelel\xF5 hossz\xFAs\xE1g\xFA input;";
const AnsiString kCharacterMessage =
    "Nem megfelel\xF5 karaktert tartalmaz (0 \xE9s 1 t\xF5l elt\xE9r\xF5t)";

bool isBit(char c) {
    return c == '0' || c == '1';
}

void decodeAnyCode(const skalmo& s, std::string_view code) {
    RecordingPresenter shown;
    const AnsiString text = s.BinaryDecode(AnsiString(code));
    if (code.size() % 8 != 0) {
        FUZZ_CHECK(text.IsEmpty());
        FUZZ_CHECK(shown.messages == std::vector<AnsiString>{kLengthMessage});
    } else if (!std::all_of(code.begin(), code.end(), isBit)) {
        FUZZ_CHECK(text.IsEmpty());
        FUZZ_CHECK(shown.messages == std::vector<AnsiString>{kCharacterMessage});
    } else {
        FUZZ_CHECK(shown.messages.empty());
        FUZZ_CHECK(static_cast<std::size_t>(text.Length()) == code.size() / 8);
        FUZZ_CHECK(s.BinaryEncode(text).view() == code);
    }
}

void encodeAnyText(const skalmo& s, std::string_view text) {
    RecordingPresenter shown;
    const AnsiString code = s.BinaryEncode(AnsiString(text));
    FUZZ_CHECK(static_cast<std::size_t>(code.Length()) == 8 * text.size());
    FUZZ_CHECK(std::all_of(code.view().begin(), code.view().end(), isBit));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        for (int bit = 0; bit < 8; ++bit)
            FUZZ_CHECK(code.view()[8 * i + bit] == ((byte >> (7 - bit)) & 1 ? '1' : '0'));
    }
    FUZZ_CHECK(s.BinaryDecode(code).view() == text);
    FUZZ_CHECK(shown.messages.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const skalmo s;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Longer, and as digits with a rare other byte left in place, so that whole blocks of
    // digits with and without a fault reach the vector loops.
    const std::string longer = fuzz::Repeated(input, 200);
    std::string digits = longer;
    for (char& c : digits)
        if (static_cast<unsigned char>(c) < 0xF8)
            c = static_cast<char>('0' + (c & 1));
    fuzz::OnEveryTarget([&] {
        decodeAnyCode(s, input);
        encodeAnyText(s, input);
        decodeAnyCode(s, digits);
        encodeAnyText(s, longer);
    });
    return 0;
}

// The keypad code: any bytes as a code decode to one character a bar or raise the range or
// conversion error the first bad group calls for; any bytes as a text encode to one run and
// bar a character, and alphabet texts decode back unchanged.

#include "engine/skalmo.h"
#include "fuzz/EveryTarget.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingPresenter.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <optional>

namespace {

enum class Failure { None, Convert, Range };

// The outcome the decoder must reach, worked out group by group.
Failure expectedFailure(const skalmo& s, std::string_view code, std::string& text, char& badFirst) {
    const int W = s.KeypadGroupWidth;
    const int L = s.KeypadAlphabet.Length();
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '|')
            continue;
        const std::string_view group = code.substr(start, i - start);
        start = i + 1;
        if (group.empty())
            return Failure::Range;
        if (group[0] < '0' || group[0] > '9') {
            badFirst = group[0];
            return Failure::Convert;
        }
        const long long p =
            (group[0] - '0') * static_cast<long long>(W) + static_cast<long long>(group.size());
        if (p > L)
            return Failure::Range;
        text += s.KeypadAlphabet.view()[static_cast<std::size_t>(p - 1)];
    }
    return Failure::None;
}

void decodeAnyCode(const skalmo& s, std::string_view code) {
    std::string expected;
    char badFirst = 0;
    const Failure failure = expectedFailure(s, code, expected, badFirst);
    std::optional<AnsiString> text;
    try {
        text = s.KeypadDecode(AnsiString(code));
    } catch (const EConvertError& e) {
        FUZZ_CHECK(failure == Failure::Convert);
        FUZZ_CHECK(e.Message == "'" + AnsiString(badFirst) + "' is not a valid integer value");
    } catch (const ERangeError&) {
        FUZZ_CHECK(failure == Failure::Range);
    }
    if (!text) {
        FUZZ_CHECK(failure != Failure::None);
        return;
    }
    FUZZ_CHECK(failure == Failure::None);
    FUZZ_CHECK(text->view() == expected);
}

void encodeAnyText(const skalmo& s, std::string_view text) {
    const AnsiString code = s.KeypadEncode(AnsiString(text));
    const std::string_view c = code.view();
    FUZZ_CHECK(static_cast<std::size_t>(std::count(c.begin(), c.end(), '|')) == text.size());
    bool allInAlphabet = true;
    std::size_t at = 0;
    for (const char ch : text) {
        const int p = s.KeypadAlphabet.Pos(AnsiString(ch));
        allInAlphabet = allInAlphabet && p > 0;
        // p = 0 writes the bare bar; otherwise digit (p-1)/W repeated (p-1)%W+1 times.
        const std::size_t run =
            p > 0 ? static_cast<std::size_t>((p - 1) % s.KeypadGroupWidth + 1) : 0;
        const char digit = p > 0 ? static_cast<char>('0' + (p - 1) / s.KeypadGroupWidth) : '0';
        FUZZ_CHECK(c.size() >= at + run + 1);
        FUZZ_CHECK(std::all_of(c.begin() + static_cast<long>(at),
                               c.begin() + static_cast<long>(at + run),
                               [digit](char x) { return x == digit; }));
        FUZZ_CHECK(c[at + run] == '|');
        at += run + 1;
    }
    FUZZ_CHECK(at == c.size());
    if (allInAlphabet) {
        FUZZ_CHECK(s.KeypadDecode(code).view() == text);
    } else {
        bool ranged = false;
        try {
            s.KeypadDecode(code);
        } catch (const ERangeError&) {
            ranged = true;
        }
        FUZZ_CHECK(ranged);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const skalmo s;
    static RecordingPresenter quiet;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Longer, so that whole blocks reach the vector loops.
    const std::string longer = fuzz::Repeated(input, 200);
    fuzz::OnEveryTarget([&] {
        for (const std::string_view bytes : {input, std::string_view(longer)}) {
            decodeAnyCode(s, bytes);
            encodeAnyText(s, bytes);
        }
    });
    FUZZ_CHECK(quiet.messages.empty());
    return 0;
}

// The shift cipher: any text, any key, any direction. Input: a direction byte, a key length
// byte, the key, then the text. A direction other than "o" and "v" is refused with the
// message; otherwise the result has the text's length, characters outside the alphabet go to
// the position the key digit names, a non-digit key character in use is a conversion error,
// and for alphabet texts "v" undoes "o" and "o" undoes "v".

#include "engine/skalmo.h"
#include "fuzz/EveryTarget.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingPresenter.h"
#include "vcl/core/SysUtils.h"

#include <optional>
#include <string>

namespace {

const AnsiString kDirectionMessage = "Nem megfelel\xF5 ir\xE1nymegad\xE1s a k\xF3"
                                     "dban.//  o_v \xE9rt\xE9ke: (o || v) lehet";

char direction(unsigned char b) {
    // Mostly the two valid directions, sometimes any other byte.
    switch (b % 4) {
    case 0:
        return 'o';
    case 1:
        return 'v';
    default:
        return static_cast<char>(b);
    }
}

// The key: bytes below 0xF0 become digits, the rest stay as they are (non-digits mostly).
std::string key(std::string_view bytes) {
    std::string k(bytes);
    for (char& c : k)
        if (static_cast<unsigned char>(c) < 0xF0)
            c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    return k;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What ShiftText must raise for this key and text, if anything.
enum class Failure { None, Convert, Range };
Failure expectedFailure(const AnsiString& alphabet, std::string_view k, std::string_view text,
                        char dir, char& badKeyChar) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = k[i % k.size()];
        if (!isDigit(c)) {
            badKeyChar = c;
            return Failure::Convert;
        }
        if (dir == 'o' && c == '0' && alphabet.view().find(text[i]) == std::string_view::npos)
            return Failure::Range;
    }
    return Failure::None;
}

void shiftOnce(const skalmo& s, std::string_view k, std::string_view text, char dir) {
    RecordingPresenter shown;
    const AnsiString& alphabet = s.ShiftAlphabet;
    const int L = alphabet.Length();
    if (dir != 'o' && dir != 'v') {
        FUZZ_CHECK(s.ShiftText(AnsiString(k), AnsiString(text), dir).IsEmpty());
        FUZZ_CHECK(shown.messages == std::vector<AnsiString>{kDirectionMessage});
        return;
    }
    if (k.empty() && !text.empty()) {
        // No key position can be formed; any of our exceptions will do, never a crash.
        try {
            s.ShiftText(AnsiString(k), AnsiString(text), dir);
        } catch (const Exception&) {
        }
        return;
    }
    char badKeyChar = 0;
    const Failure failure = expectedFailure(alphabet, k, text, dir, badKeyChar);
    std::optional<AnsiString> result;
    try {
        result = s.ShiftText(AnsiString(k), AnsiString(text), dir);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(failure == Failure::Convert);
        FUZZ_CHECK(e.Message == "'" + AnsiString(badKeyChar) + "' is not a valid integer value");
    } catch (const ERangeError&) {
        FUZZ_CHECK(failure == Failure::Range);
    }
    FUZZ_CHECK(shown.messages.empty());
    if (!result) {
        FUZZ_CHECK(failure != Failure::None);
        return;
    }
    FUZZ_CHECK(failure == Failure::None);
    FUZZ_CHECK(static_cast<std::size_t>(result->Length()) == text.size());
    bool allInAlphabet = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int d = k[i % k.size()] - '0';
        const int p = alphabet.Pos(AnsiString(text[i]));
        allInAlphabet = allInAlphabet && p > 0;
        // Where the character must land, by the table of moves.
        const int q = p > 0 ? (dir == 'o' ? (p - 1 + d) % L + 1 : (p - 1 + L - d) % L + 1)
                            : (dir == 'o' ? d : L - d);
        FUZZ_CHECK(result->view()[i] == alphabet.view()[static_cast<std::size_t>(q - 1)]);
    }
    if (allInAlphabet) {
        const AnsiString back = s.ShiftText(AnsiString(k), *result, dir == 'o' ? 'v' : 'o');
        FUZZ_CHECK(back.view() == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const skalmo s;
    fuzz::Input in(data, size);
    const char dir = direction(in.Byte());
    const std::string k = key(in.Bytes(in.Byte()));
    const std::string_view rest = in.Rest();
    // Also longer, so that whole blocks reach the vector loops.
    const std::string longer = fuzz::Repeated(rest, 200);
    fuzz::OnEveryTarget([&] {
        for (const std::string_view text : {rest, std::string_view(longer)}) {
            shiftOnce(s, k, text, dir);
            // The same text the other way, and as alphabet characters only, so round trips
            // are met on every input.
            if (dir == 'o' || dir == 'v')
                shiftOnce(s, k, text, dir == 'o' ? 'v' : 'o');
            std::string inAlphabet(text);
            for (char& c : inAlphabet)
                c = s.ShiftAlphabet
                        .view()[static_cast<unsigned char>(c) % s.ShiftAlphabet.view().size()];
            shiftOnce(s, k, inAlphabet, dir == 'v' ? 'v' : 'o');
        }
    });
    return 0;
}

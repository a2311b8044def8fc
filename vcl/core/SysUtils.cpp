#include "SysUtils.h"

#include <cctype>
#include <cstdint>

int StrToInt(const AnsiString& text) {
    const auto fail = [&]() -> int {
        throw EConvertError("'" + text + "' is not a valid integer value");
    };
    const std::string_view s = text.view();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return fail();
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < '0' || c > '9')
            return fail();
        value = value * 10 + (c - '0');
        if (value > std::int64_t{2147483648})
            return fail();
    }
    if (negative)
        value = -value;
    if (value > std::int64_t{2147483647})
        return fail();
    return static_cast<int>(value);
}

AnsiString TitleFromExecutable(const AnsiString& path) {
    std::string name(path.view());
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x80)
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    for (std::size_t i = 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80)
            name[i] = static_cast<char>(std::tolower(c));
    }
    return AnsiString(std::move(name));
}

AnsiString ExceptionDisplayText(const AnsiString& message) {
    if (!message.IsEmpty() && static_cast<unsigned char>(message[message.Length()]) > '.')
        return message + ".";
    return message;
}

/*
 * Implements the out-of-line AnsiString members: the length-limit failure, filling, range-checked
 * indexing, searching and substrings. Each one converts between the interface's 1-based int
 * positions and std::string's 0-based offsets.
 */
#include "vcl/core/AnsiString.h"

#include "vcl/core/SysUtils.h"

void AnsiString::TooLong() {
    throw EOutOfMemory();
}

AnsiString AnsiString::StringOfChar(char c, int count) {
    // A count of zero or below gives an empty text.
    return AnsiString(std::string(count > 0 ? static_cast<std::size_t>(count) : 0, c));
}

char& AnsiString::operator[](int index) {
    if (index < 1 || index > Length())
        throw ERangeError();
    return data_[static_cast<std::size_t>(index - 1)];
}

char AnsiString::operator[](int index) const {
    if (index < 1 || index > Length())
        throw ERangeError();
    return data_[static_cast<std::size_t>(index - 1)];
}

int AnsiString::Pos(const AnsiString& sub) const {
    if (sub.IsEmpty())
        return 0;
    const auto at = data_.find(sub.data_);
    // Example: "abcabc".Pos("ca") finds offset 2 and returns 3.
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString AnsiString::SubString(int index, int count) const {
    if (index < 1)
        index = 1;
    // Example: SubString(0, 2) of "abc" starts at 1 and gives "ab". substr clips a count that runs
    // past the end.
    if (count <= 0 || index > Length())
        return AnsiString();
    return AnsiString(
        data_.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

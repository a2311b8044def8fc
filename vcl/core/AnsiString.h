#pragma once
// A counted string of single bytes (code page 1250), positions 1 to Length().
// Any byte, 0 included, is an ordinary character. A text holds at most MaxLength bytes, so
// that every length and position fits the int the interface counts in; making a longer one
// raises EOutOfMemory.

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

class AnsiString {
public:
    static constexpr std::size_t MaxLength = INT_MAX;

    AnsiString() = default;
    AnsiString(const char* text) : data_(text ? text : "") { Check(data_.size()); }
    AnsiString(const char* text, int length) : data_(text, Count(length)) {}
    AnsiString(std::string text) : data_(std::move(text)) { Check(data_.size()); }
    AnsiString(std::string_view text) : data_(Checked(text)) {}
    explicit AnsiString(char c) : data_(1, c) {}

    // A text of exactly one character holding the byte `code` (0 to 255).
    static AnsiString FromCode(int code) { return AnsiString(static_cast<char>(code & 0xFF)); }
    static AnsiString StringOfChar(char c, int count);

    int Length() const { return static_cast<int>(data_.size()); }
    bool IsEmpty() const { return data_.empty(); }

    // 1-based, range checked: ERangeError "Range check error" outside 1..Length().
    char& operator[](int index);
    char operator[](int index) const;

    // 1-based position of the first occurrence of `sub`, or 0.
    int Pos(const AnsiString& sub) const;
    // Up to `count` characters from 1-based `index`: an index below 1 counts as 1, and what lies
    // past the end is left out.
    AnsiString SubString(int index, int count) const;

    AnsiString& operator+=(const AnsiString& rhs) {
        Check(data_.size() + rhs.data_.size());
        data_ += rhs.data_;
        return *this;
    }
    AnsiString& operator+=(char c) {
        Check(data_.size() + 1);
        data_ += c;
        return *this;
    }
    friend AnsiString operator+(AnsiString lhs, const AnsiString& rhs) { return lhs += rhs; }
    friend bool operator==(const AnsiString&, const AnsiString&) = default;

    const char* c_str() const { return data_.c_str(); }
    const char* data() const { return data_.data(); }
    char* data() { return data_.data(); }
    std::string_view view() const { return data_; }
    const std::string& str() const& { return data_; }
    std::string& str() & { return data_; }
    std::string&& str() && { return std::move(data_); }

    void SetLength(std::size_t length) { data_.resize(Check(length)); }
    void Reserve(std::size_t capacity) { data_.reserve(Check(capacity)); }

private:
    [[noreturn]] static void TooLong();
    static std::size_t Check(std::size_t length) {
        if (length > MaxLength)
            TooLong();
        return length;
    }
    static std::size_t Count(int length) {
        return length > 0 ? static_cast<std::size_t>(length) : 0;
    }
    static std::string_view Checked(std::string_view text) {
        Check(text.size());
        return text;
    }

    std::string data_;
};

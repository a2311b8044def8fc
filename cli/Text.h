#pragma once
// The command line's text handling: the input's final line break, UTF-8 input, message lines.

#include <cstddef>
#include <string>
#include <string_view>

// The length of `text` without one line break (LF or CR LF) at its very end.
std::size_t WithoutFinalLineBreak(std::string_view text);

// Converts UTF-8 to code page 1250 in place (never longer) and returns the new length, or
// fills `message` (UTF-8) naming the offending character and its position and returns false.
bool Utf8ToCp1250InPlace(char* text, std::size_t& size, std::string& message);

// A message in code page 1250 as one line of UTF-8: control characters, which would break the
// line or vanish, are shown by their visible Unicode pictures (LF as U+240A, and so on).
std::string MessageLine(std::string_view cp1250);

#pragma once
// Breaking the shift cipher without its key: finds the key that turns a cipher text into the
// most probable Hungarian text, and says how sure it is.

#include "crack/Model.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace crack {

// Called now and then with the share of the work done, 0 to 1.
using ProgressFn = std::function<void(double)>;

enum class Refusal {
    None,
    TooShort,     // too few characters for a confident answer
    NotHungarian, // no key turns the text into anything like Hungarian
};

struct CrackResult {
    Refusal refusal = Refusal::None;
    std::string key;       // the shortest key that gives the best text; the best guess when refused
    double confidence = 0; // 0 to 1
    std::string runnerUp;  // the next best key, empty when there is none
    double runnerUpBits = 0;     // how much less probable its text is, in bits
    double bitsPerCharacter = 0; // of the best text under the model
    std::size_t scored = 0;      // over the first this many characters
    std::size_t needed = 0;      // when refused: about how many characters would do
};

// The longest key looked for: keys up to half the text, and never longer than this.
inline constexpr std::size_t kMaxKeyLength = 5000;
// Texts shorter than this are refused without a try: a key digit must be met twice.
inline constexpr std::size_t kMinCharacters = 2;

// `text` is a shift cipher text as the decoder reads it (code page 1250).
CrackResult CrackShift(std::string_view text, const ProgressFn& progress = {});
CrackResult CrackShift(std::string_view text, const ModelTable& model,
                       const ProgressFn& progress = {});

// The shortest key that decodes every position of a text of `length` characters as `key`
// does (the key's own shortest period, when the text is at least twice as long).
std::string ShortestKey(std::string_view key, std::size_t length);

} // namespace crack

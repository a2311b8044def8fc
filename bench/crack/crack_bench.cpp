// The breaker's accuracy on Hungarian prose it has not seen: cipher texts made from the
// held-out texts with random keys, and how often the key it finds decodes them byte for byte as
// the true key does; then how often detect names the code of a text, over its four classes in
// equal shares. Prints Markdown tables.
// Usage: crack_bench HELDOUT [--trials N] [--seed S] [--model FILE]
// [--crack-only|--detect-only|--timing-only]
#include "crack/Crack.h"
#include "crack/Detect.h"
#include "crack/Model.h"
#include "engine/skalmo.h"
#include "vcl/core/SysUtils.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sampler {
    std::string text;
    std::mt19937_64 random;

    // `length` characters from a word's start, for a whole sample within the text.
    std::string Prose(std::size_t length) {
        // The draw's upper bound needs a text of more than `length` + 64 bytes; main keeps to this
        // by requiring 20000 bytes and capping the timing lengths at the text's size less 100.
        std::uniform_int_distribution<std::size_t> at(0, text.size() - length - 64);
        for (;;) {
            std::size_t i = at(random);
            // The start is pushed past the next space or newline, so the sample begins at a word.
            // For the text "ab cd", a draw of 1 stops at the space (index 2) and the increment
            // returns from "c".
            while (i < text.size() && text[i] != ' ' && text[i] != '\n')
                ++i;
            ++i;
            // A start pushed too close to the end is dropped and redrawn rather than cut short.
            if (i + length <= text.size())
                return text.substr(i, length);
        }
    }
    // Prose of `length` characters that `key` can encode: a digit 0 cannot move a character
    // outside the alphabet, so after many tries the key is drawn anew, of the same length.
    template <class Encoder>
    void Pair(std::string& key, std::size_t length, bool allZeroAllowed, std::string& plain,
              std::string& cipher, const Encoder& encode) {
        // Each try takes fresh prose. Only every 50th failure replaces the key, so most of the
        // time the key drawn by the caller is the one used.
        for (int tries = 0;; ++tries) {
            if (tries && tries % 50 == 0)
                key = Key(key.size(), allZeroAllowed);
            plain = Prose(length);
            if (encode(key, plain, cipher))
                return;
        }
    }
    // When `allZeroAllowed` is false, a key of length 0 never returns, since it has no nonzero
    // digit; the detect table keeps lengths at 1 to 8.
    std::string Key(std::size_t length, bool allZeroAllowed) {
        std::uniform_int_distribution<int> digit(0, 9);
        for (;;) {
            std::string key(length, '0');
            for (char& c : key)
                c = static_cast<char>('0' + digit(random));
            if (allZeroAllowed || key.find_first_not_of('0') != std::string::npos)
                return key;
        }
    }
};

// Built once on first use and shared by Encode, Decode and the detect table's encoders.
const skalmo& Engine() {
    static const skalmo engine;
    return engine;
}

// A sample the key can encode: a digit 0 cannot move a character outside the alphabet.
bool Encode(const std::string& key, const std::string& plain, std::string& cipher) {
    try {
        // 'o' shifts forward. The engine signals a text it cannot encode by throwing, and any
        // Exception is read as that refusal.
        cipher = std::string(Engine().ShiftText(AnsiString(key), AnsiString(plain), 'o').view());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// 'v' shifts backward. It is used on both the found key and the true key, so that their decodings
// can be compared.
std::string Decode(const std::string& key, const std::string& cipher) {
    return std::string(Engine().ShiftText(AnsiString(key), AnsiString(cipher), 'v').view());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: crack_bench HELDOUT [--trials N] [--seed S] [--model FILE] "
                     "[--crack-only|--detect-only|--timing-only]\n";
        return 2;
    }
    int trials = 200;
    unsigned seed = 21;
    bool doCrack = true, doDetect = true, doTiming = true;
    std::string modelFile;
    // Options start after HELDOUT. Unknown words and a value flag given last are ignored. Each
    // -only flag turns off the other two sections, so giving two of them runs none.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--trials" && i + 1 < argc)
            trials = std::stoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (a == "--model" && i + 1 < argc)
            modelFile = argv[++i];
        else if (a == "--detect-only")
            doCrack = doTiming = false;
        else if (a == "--crack-only")
            doDetect = doTiming = false;
        else if (a == "--timing-only")
            doCrack = doDetect = false;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The whole held-out file becomes the sample text, and the seed makes every table repeatable.
    Sampler sampler{{std::istreambuf_iterator<char>(in), {}}, std::mt19937_64(seed)};
    if (sampler.text.size() < 20000) {
        std::cerr << "crack_bench: " << argv[1] << " holds too little text\n";
        return 2;
    }
    // Declared at main's scope, so the parsed bytes stay alive for the whole run.
    std::string modelBytes;
    // The built-in Hungarian table is used unless --model names a file that parses.
    crack::ModelTable model = crack::Hungarian();
    if (!modelFile.empty()) {
        std::ifstream m(modelFile, std::ios::binary);
        modelBytes.assign(std::istreambuf_iterator<char>(m), {});
        if (!crack::ParseModel(
                {reinterpret_cast<const std::uint8_t*>(modelBytes.data()), modelBytes.size()},
                model)) {
            std::cerr << "crack_bench: " << modelFile << " is no model\n";
            return 2;
        }
    }

    if (doCrack) {
        const std::vector<std::size_t> keyLengths = {1, 2,  3,  4,  5,  6,  7,  8,
                                                     9, 10, 11, 12, 13, 14, 15, 16};
        const std::vector<std::size_t> perDigit = {3, 5, 10, 20};
        std::printf("Exact decodings in %d trials (refused %% in brackets): characters per key "
                    "digit (no fewer than 20 at 5 and 40 at 10)\n\n| key digits |",
                    trials);
        for (const std::size_t p : perDigit)
            std::printf(" %zu per digit |", p);
        std::printf("\n|---|");
        for (std::size_t p = 0; p < perDigit.size(); ++p)
            std::printf("---|");
        std::printf("\n");
        for (const std::size_t k : keyLengths) {
            std::printf("| %zu |", k);
            for (const std::size_t p : perDigit) {
                // The sample length is k·p, raised to 20 at 5 per digit, to 40 at 10 or more, and
                // always to at least two key lengths. For example, k=2 and p=5 gives 10, raised to
                // 20; k=3 and p=10 gives 30, raised to 40.
                std::size_t length = k * p;
                if (p == 5)
                    length = std::max<std::size_t>(length, 20);
                if (p >= 10)
                    length = std::max<std::size_t>(length, 40);
                length = std::max<std::size_t>(length, 2 * k);
                int exact = 0, refused = 0;
                for (int t = 0; t < trials; ++t) {
                    // Digit 0 is allowed here, so Pair may have to redraw the key when the prose
                    // leaves the alphabet.
                    std::string key = sampler.Key(k, true), plain, cipher;
                    sampler.Pair(key, length, true, plain, cipher, Encode);
                    const crack::CrackResult r = crack::CrackShift(cipher, model);
                    // A refusal is counted apart and never as exact, so the two percentages
                    // together stay at or below 100.
                    if (r.refusal != crack::Refusal::None)
                        ++refused;
                    else if (Decode(r.key, cipher) == Decode(key, cipher))
                        ++exact;
                }
                std::printf(" %.1f%% (%.0f) |", 100.0 * exact / trials, 100.0 * refused / trials);
                // Flushing shows each cell as soon as its trials finish.
                std::fflush(stdout);
            }
            std::printf("\n");
        }
        // The shipped key.
        std::printf("\nThe key 9381:");
        for (const std::size_t length : {12, 16, 20, 30, 40}) {
            int exact = 0;
            for (int t = 0; t < trials; ++t) {
                std::string plain, cipher;
                do
                    plain = sampler.Prose(length);
                while (!Encode("9381", plain, cipher)); // no digit 0: always
                const crack::CrackResult r = crack::CrackShift(cipher, model);
                // A bool adds as 0 or 1, so this counts the trials that were not refused and
                // decoded exactly.
                exact += r.refusal == crack::Refusal::None &&
                         Decode(r.key, cipher) == Decode("9381", cipher);
            }
            std::printf(" %zu characters %.1f%%;", length, 100.0 * exact / trials);
        }
        std::printf("\n\n");
    }
    if (doTiming) {
        // Time for long texts: one run each, wall clock.
        for (const std::size_t length : {1000, 10000, 100000}) {
            std::string plain, cipher;
            const std::string key = "3141592";
            do
                plain = sampler.Prose(std::min(length, sampler.text.size() - 100));
            while (!Encode(key, plain, cipher));
            // Longer than the prose: the cipher text repeated whole keys at a time.
            cipher.resize(cipher.size() - cipher.size() % 7);
            while (cipher.size() < length)
                cipher += cipher;
            // Trimming keeps the key aligned. 1000 becomes 994 and 100000 becomes 99995.
            cipher.resize(length - length % 7);
            // A single run timed by the steady clock, so the figure includes any noise from that
            // run.
            const auto start = std::chrono::steady_clock::now();
            const crack::CrackResult r = crack::CrackShift(cipher, model);
            const auto ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // The result is judged as in the crack table, by comparing decodings and not keys.
            std::printf("%zu characters, 7-digit key: %.0f ms, %s\n", cipher.size(), ms,
                        Decode(r.key, cipher) == Decode(key, cipher) ? "exact" : "wrong");
            std::fflush(stdout);
        }
    }
    if (doDetect) {
        std::printf("\nDetect: right answers over the four classes in equal shares, %d trials "
                    "each (shift keys of 1 to 8 digits, never all zeros)\n\n",
                    trials);
        std::printf(
            "| characters | binary | keypad | shift | text | all |\n|---|---|---|---|---|---|\n");
        for (const std::size_t length : {10, 15, 20, 40, 100}) {
            // Indexes follow the table's columns: binary, keypad, shift and text.
            int right[4] = {};
            for (int t = 0; t < trials; ++t) {
                // One sample feeds the binary, keypad and text checks. The shift check takes its
                // own prose from Pair.
                const std::string plain = sampler.Prose(length);
                right[0] += crack::Detect(
                                std::string(Engine().BinaryEncode(AnsiString(plain)).view()), model)
                                .kind == crack::Kind::Binary;
                right[1] += crack::Detect(
                                std::string(Engine().KeypadEncode(AnsiString(plain)).view()), model)
                                .kind == crack::Kind::Keypad;
                std::uniform_int_distribution<std::size_t> kl(1, 8);
                // Keys here never contain only zeros, for any length from 1 to 8.
                std::string key = sampler.Key(kl(sampler.random), false), p2, cipher;
                sampler.Pair(key, length, false, p2, cipher, Encode);
                right[2] += crack::Detect(cipher, model).kind == crack::Kind::Shift;
                right[3] += crack::Detect(plain, model).kind == crack::Kind::Text;
            }
            std::printf("| %zu |", length);
            for (const int r : right)
                std::printf(" %.1f%% |", 100.0 * r / trials);
            // The last column is the mean of the four percentages. With 200, 150, 100 and 50 right
            // of 200 trials it is 25·500/200 = 62.5%.
            std::printf(" %.1f%% |\n", 25.0 * (right[0] + right[1] + right[2] + right[3]) / trials);
        }
    }
    return 0;
}

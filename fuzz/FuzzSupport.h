#pragma once
// What every fuzz target shares: the libFuzzer entry points and a check that stops the run
// with a message, so libFuzzer records the input and the replay program fails its test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Reads a fuzz input front to back: leading bytes become parameters, the rest is the text.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data), size) {}

    // One byte, or 0 when the input is used up.
    unsigned char Byte() {
        if (data_.empty())
            return 0;
        const auto b = static_cast<unsigned char>(data_.front());
        data_.remove_prefix(1);
        return b;
    }
    // Up to `n` bytes.
    std::string_view Bytes(std::size_t n) {
        const std::string_view head = data_.substr(0, n);
        data_.remove_prefix(head.size());
        return head;
    }
    std::string_view Rest() {
        const std::string_view rest = data_;
        data_ = {};
        return rest;
    }

private:
    std::string_view data_;
};

} // namespace fuzz

// The text-mode byte translation: reading drops CR and NUL and ends at the first 0x1A, in one
// piece or in chunks; writing turns LF into CR LF and reading that back gives the text again.
// Input: one byte for the chunk split, then the bytes.

#include "files/TextFile.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string readReference(std::string_view bytes) {
    std::string out;
    for (const char c : bytes.substr(0, bytes.find('\x1A')))
        if (c != '\r' && c != '\0')
            out += c;
    return out;
}

void reading(std::string_view bytes, std::size_t split) {
    const std::string whole = textfile::FromFileBytes(bytes);
    FUZZ_CHECK(whole == readReference(bytes));
    std::string out = "x";
    FUZZ_CHECK(textfile::AppendFromFile(bytes, out) == (bytes.find('\x1A') == bytes.npos));
    FUZZ_CHECK(out == "x" + whole);

    // Chunks as a reader gets them: it stops at the chunk that held the 0x1A.
    std::string chunked;
    split = std::min(split, bytes.size());
    if (textfile::AppendFromFile(bytes.substr(0, split), chunked))
        textfile::AppendFromFile(bytes.substr(split), chunked);
    FUZZ_CHECK(chunked == whole);
}

void writing(std::string_view text) {
    const std::string file = textfile::ToFileBytes(text);
    FUZZ_CHECK(file.size() ==
               text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::string appended = "x";
    textfile::AppendToFile(text, appended);
    FUZZ_CHECK(appended == "x" + file);
    // Every LF now has a CR in front, and nothing else changed.
    std::string back;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
            continue;
        back += file[i];
    }
    FUZZ_CHECK(back == text);
    FUZZ_CHECK(textfile::FromFileBytes(file) == readReference(text));
}

// Loading a real file gives what the translation gives.
void loading(std::string_view bytes) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("skalmo-textfile-fuzz-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.good());
    }
    AnsiString text = "untouched";
    std::FILE* current = nullptr;
    FUZZ_CHECK(textfile::Load(AnsiString(path.string()), text, &current) == textfile::Result::Ok);
    FUZZ_CHECK(current == nullptr);
    FUZZ_CHECK(text.view() == readReference(bytes));
    std::filesystem::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t split = in.Byte();
    const std::string_view bytes = in.Rest();
    reading(bytes, split);
    writing(bytes);
    loading(bytes);
    return 0;
}

// The machine's limit for a command of the command line: reads FILE through one reused buffer
// and writes OUT_BYTES bytes to standard output, spread over the pieces read as the command's
// output is, each byte copied by memcpy from the piece. compare.sh runs it beside every command
// with that command's output size.
//
//   cli_limit OUT_BYTES FILE

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(const char* data, std::size_t size) {
    while (size) {
        const ssize_t put = write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cli_limit OUT_BYTES FILE\n");
        return 2;
    }
    const unsigned long long outBytes = std::strtoull(argv[1], nullptr, 10);
    const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
        std::fprintf(stderr, "cli_limit: cannot read %s\n", argv[2]);
        return 2;
    }
    const auto inBytes = static_cast<unsigned long long>(st.st_size);
    constexpr std::size_t kPiece = std::size_t{128} << 10;
    std::vector<char> in(kPiece), out;
    unsigned long long read_ = 0, written = 0;
    for (;;) {
        const ssize_t got = read(fd, in.data(), kPiece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 2;
        if (got == 0)
            break;
        read_ += static_cast<unsigned long long>(got);
        // The output due by now, in the ratio of the whole.
        const unsigned long long due =
            static_cast<unsigned long long>(static_cast<long double>(outBytes) * read_ / inBytes);
        std::size_t n = static_cast<std::size_t>(std::min(due, outBytes) - written);
        while (n) {
            const std::size_t step = std::min<std::size_t>(n, 64 << 10);
            out.resize(std::max(out.size(), step));
            for (std::size_t at = 0; at < step; at += static_cast<std::size_t>(got)) {
                const std::size_t k = std::min(step - at, static_cast<std::size_t>(got));
                std::memcpy(out.data() + at, in.data(), k);
            }
            if (!WriteAll(out.data(), step))
                return 2;
            written += step;
            n -= step;
        }
    }
    close(fd);
    return 0;
}

#include "files/TextFile.h"

#include "tests/files/Permissions.h"
#include "tests/files/TempFolder.h"
#include "tests/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace std::string_literals;
using textfile::Result;

namespace {

std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The value of an extended attribute, or "(none)".
std::string Attribute(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// setfacl from the Debian package acl, with its arguments before the path.
bool SetFacl(const std::string& arguments, const std::string& path) {
    return std::system(("setfacl " + arguments + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

} // namespace

TEST(Translation, Reading) {
    struct Case {
        std::string file, text;
    } cases[] = {
        {"", ""},
        {"ab", "ab"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "ab"},
        {"\r\r\n\r", "\n"},
        {"a\r\r\nb", "a\nb"},
        {"\x1A"
         "abc",
         ""},
        {"ab\x1A"
         "cd",
         "ab"},
        {"ab\x1A\x1A", "ab"},
        {"a\0b\0"s, "ab"},
        {"\0\x1A"
         "a"s,
         ""},
        {"\xF5\xFB\x80\xFF", "\xF5\xFB\x80\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textfile::FromFileBytes(c.file), c.text) << testing::PrintToString(c.file);

    // Every byte but the three special ones comes through as itself.
    std::string expected;
    for (const char c : AllBytes().substr(0, 0x1A))
        if (c != '\0' && c != '\r')
            expected += c;
    EXPECT_EQ(textfile::FromFileBytes(AllBytes()), expected);
    EXPECT_EQ(textfile::FromFileBytes(AllBytes().substr(0x1B)), AllBytes().substr(0x1B));
}

TEST(Translation, ReadingInPiecesStopsAtTheFirstSub) {
    std::string out;
    EXPECT_TRUE(textfile::AppendFromFile("a\r", out));
    EXPECT_TRUE(textfile::AppendFromFile("\nb", out));
    EXPECT_FALSE(textfile::AppendFromFile("c\x1A"
                                          "d",
                                          out));
    EXPECT_EQ(out, "a\nbc");
}

TEST(Translation, Writing) {
    struct Case {
        std::string text, file;
    } cases[] = {
        {"", ""},
        {"ab", "ab"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"a\x1A"
         "b",
         "a\x1A"
         "b"},
        {"\0a"s, "\0a"s},
        {"\xF5\xFB", "\xF5\xFB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textfile::ToFileBytes(c.text), c.file) << testing::PrintToString(c.text);

    // Every byte as it is, but a CR before the LF.
    const std::string all = AllBytes();
    std::string expected = all.substr(0, 0x0A);
    expected += '\r';
    expected.append(all, 0x0A);
    EXPECT_EQ(textfile::ToFileBytes(all), expected);
}

class TextFileTest : public testing::Test {
protected:
    TempFolder dir;
};

TEST_F(TextFileTest, SavesAndLoadsBack) {
    const std::string path = dir / "out.txt";
    std::FILE* current = reinterpret_cast<std::FILE*>(&current);
    ASSERT_EQ(textfile::Save(path, "a\r\nb", &current), Result::Ok);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(ReadBytes(path), "a\r\r\nb");

    AnsiString text = "old";
    current = reinterpret_cast<std::FILE*>(&current);
    ASSERT_EQ(textfile::Load(path, text, &current), Result::Ok);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(text, AnsiString("a\nb"));

    // Longer than one read, with the end marker far in.
    std::string big(200000, 'x');
    big[150001] = '\x1A';
    WriteBytes(path, big);
    ASSERT_EQ(textfile::Load(path, text), Result::Ok);
    EXPECT_EQ(text.str(), std::string(150001, 'x'));
}

// Reading a pipe ends at its 0x1A without waiting for the writer to finish.
TEST_F(TextFileTest, LoadingAPipeStopsAtSub) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer is there before the load opens the pipe (a FIFO without one is not waited
    // on); the reader kept meanwhile lets it open without waiting.
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    (void)!::write(fd,
                   "a\r\nb\x1A"
                   "cd",
                   6);
    std::atomic<bool> loaded{false}, closed{false};
    std::thread writer([&] {
        for (int i = 0; i < 5000 && !loaded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        closed = true;
        ::close(fd);
    });
    AnsiString text;
    const Result result = textfile::Load(fifo, text);
    EXPECT_FALSE(closed) << "waited for the end of the pipe";
    loaded = true;
    writer.join();
    ::close(keep);
    EXPECT_EQ(result, Result::Ok);
    EXPECT_EQ(text, AnsiString("a\nb"));
}

TEST_F(TextFileTest, SaveCreatesEmptiesAndReplaces) {
    const std::string path = dir / "f.txt";
    ASSERT_EQ(textfile::Save(path, ""), Result::Ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(ReadBytes(path), "");

    WriteBytes(path, "a much longer old content");
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(textfile::Save(path, "new"), Result::Ok);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(dir.Entries(), 1u);

    ASSERT_EQ(textfile::Save(path, ""), Result::Ok);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(TextFileTest, SaveKeepsLinks) {
    const std::string file = dir / "file.txt", soft = dir / "soft.txt", hard = dir / "hard.txt";
    WriteBytes(file, "old");
    std::filesystem::create_symlink(file, soft);
    ASSERT_EQ(textfile::Save(soft, "via link"), Result::Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(soft));
    EXPECT_EQ(ReadBytes(file), "via link");

    std::filesystem::create_hard_link(file, hard);
    ASSERT_EQ(textfile::Save(hard, "both names"), Result::Ok);
    EXPECT_EQ(ReadBytes(file), "both names");
    EXPECT_EQ(std::filesystem::hard_link_count(file), 2u);
}

TEST_F(TextFileTest, OpenFailuresTouchNothing) {
    AnsiString text = "kept";
    EXPECT_EQ(textfile::Load(dir / "missing.txt", text), Result::OpenFailed);
    EXPECT_EQ(textfile::Load("", text), Result::OpenFailed);
    EXPECT_EQ(textfile::Load(dir / "a\0b"s, text), Result::OpenFailed);
    EXPECT_EQ(text, AnsiString("kept"));

    EXPECT_EQ(textfile::Save(dir / "no/such/folder.txt", "x"), Result::OpenFailed);
    EXPECT_EQ(textfile::Save(dir.path().string(), "x"), Result::OpenFailed);
    // A name cut at a NUL must not write the shorter name.
    EXPECT_EQ(textfile::Save(dir / "a\0b"s, "x"), Result::OpenFailed);
    EXPECT_EQ(dir.Entries(), 0u);
}

TEST_F(TextFileTest, FolderChosenForLoadingIsAReadFailure) {
    AnsiString text = "kept";
    std::FILE* current = nullptr;
    EXPECT_EQ(textfile::Load(dir.path().string(), text, &current), Result::ReadFailed);
    EXPECT_EQ(text, AnsiString("kept"));
    EXPECT_EQ(current, nullptr);
}

TEST_F(TextFileTest, ReadOnlyTargetsAreLeftAsTheyWere) {
    AsOrdinaryUser user;
    if (!user.Ok())
        GTEST_SKIP() << "running as root without a way to give up the permission override";

    // A read-only file in a writable folder: the rename would replace it, the check refuses.
    const std::string file = dir / "ro.txt";
    WriteBytes(file, "old");
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(textfile::Save(file, "new"), Result::OpenFailed);
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(Mode(file), 0444u);
    EXPECT_EQ(dir.Entries(), 1u);

    // A read-only folder: no new file in it, but a writable file in it is written in place.
    const std::string sub = dir / "sub";
    std::filesystem::create_directory(sub);
    WriteBytes(sub + "/rw.txt", "old");
    ::chmod(sub.c_str(), 0555);
    EXPECT_EQ(textfile::Save(sub + "/new.txt", "x"), Result::OpenFailed);
    EXPECT_FALSE(std::filesystem::exists(sub + "/new.txt"));
    EXPECT_EQ(textfile::Save(sub + "/rw.txt", "a\nb"), Result::Ok);
    EXPECT_EQ(ReadBytes(sub + "/rw.txt"), "a\r\nb");
}

TEST_F(TextFileTest, FullDeviceIsAWriteFailure) {
    std::FILE* current = nullptr;
    EXPECT_EQ(textfile::Save("/dev/full", "x", &current), Result::WriteFailed);
    EXPECT_EQ(current, nullptr);
    // Written in place: a device is never renamed over.
    EXPECT_EQ(textfile::Save("/dev/null", "x"), Result::Ok);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Saves in a child process whose files may grow to `limit` bytes only; returns the result.
static Result SaveWithSizeLimit(const std::string& path, const AnsiString& text, rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(textfile::Save(path, text)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "setrlimit failed";
    return static_cast<Result>(WEXITSTATUS(status));
}

TEST_F(TextFileTest, FullDiskKeepsTheOldContents) {
    const std::string file = dir / "f.txt";
    WriteBytes(file, "old contents");
    const AnsiString text(std::string(100000, 'n'));
    EXPECT_EQ(SaveWithSizeLimit(file, text, 4096), Result::WriteFailed);
    EXPECT_EQ(ReadBytes(file), "old contents");
    EXPECT_EQ(dir.Entries(), 1u);

    // A new file that cannot be written whole is not left behind half written.
    EXPECT_EQ(SaveWithSizeLimit(dir / "new.txt", text, 4096), Result::WriteFailed);
    EXPECT_EQ(dir.Entries(), 1u);

    EXPECT_EQ(SaveWithSizeLimit(file, "fits", 4096), Result::Ok);
    EXPECT_EQ(ReadBytes(file), "fits");
}

// An ACL that gives a second user write access, and a user attribute: the replaced file keeps
// both, and its mode, whose group bits are the ACL's mask.
TEST_F(TextFileTest, ReplacingKeepsTheAclAndTheAttributes) {
    const std::string file = dir / "acl.txt";
    WriteBytes(file, "old");
    if (!SetAttribute(file, "user.note", "titok"))
        GTEST_SKIP() << "the file system under " << dir.path() << " refuses user attributes ("
                     << std::strerror(errno) << ")";
    if (!SetFacl("-m u:nobody:rw,g::r,m::rw", file))
        GTEST_SKIP() << "setfacl failed: the acl package is missing or " << dir.path()
                     << " has no ACLs";
    const std::string acl = Attribute(file, "system.posix_acl_access");
    ASSERT_NE(acl, "(none)");
    const mode_t mode = Mode(file);
    const ino_t before = Inode(file);

    ASSERT_EQ(textfile::Save(file, "new"), Result::Ok);
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_NE(Inode(file), before) << "expected the replace through a temporary file";
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(file, "user.note"), "titok");
    EXPECT_EQ(Mode(file), mode);
    EXPECT_EQ(dir.Entries(), 1u);
}

// A folder's default ACL goes to every new file in it, the temporary one too; a target made
// before it does not carry it and must not gain it.
TEST_F(TextFileTest, ReplacedFileDoesNotTakeTheFoldersDefaultAcl) {
    const std::string file = dir / "plain.txt";
    WriteBytes(file, "old");
    ::chmod(file.c_str(), 0640);
    if (!SetFacl("-d -m u:nobody:rw", dir.path().string()))
        GTEST_SKIP() << "setfacl failed: the acl package is missing or " << dir.path()
                     << " has no ACLs";
    ASSERT_EQ(textfile::Save(file, "new"), Result::Ok);
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(Mode(file), 0640u);
    EXPECT_EQ(dir.Entries(), 1u);
}

// An attribute that the temporary file cannot be given (a security. attribute, without the
// capability to set one): the target is written in place and keeps it.
TEST_F(TextFileTest, AttributeThatCannotBeCarriedMeansWritingInPlace) {
    const std::string file = dir / "sec.txt";
    WriteBytes(file, "old contents");
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can set the security. attribute this needs";
    if (!SetAttribute(file, "security.skalmo", "x"))
        GTEST_SKIP() << "the file system under " << dir.path() << " refuses security attributes ("
                     << std::strerror(errno) << ")";
    const ino_t before = Inode(file);
    Result result;
    {
        DroppedCapabilities withoutAdmin(1u << CAP_SYS_ADMIN);
        if (!withoutAdmin.Ok())
            GTEST_SKIP() << "could not give up CAP_SYS_ADMIN";
        ASSERT_FALSE(SetAttribute(file, "security.other", "y"));
        result = textfile::Save(file, "new");
    }
    EXPECT_EQ(result, Result::Ok);
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(Inode(file), before);
    EXPECT_EQ(Attribute(file, "security.skalmo"), "x");
    EXPECT_EQ(dir.Entries(), 1u);
}

// FIFOs and devices: no open waits for a partner, and no read goes on without end.
class TextFileEdges : public TextFileTest {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); } // a writer left alone gets EPIPE
    void TearDown() override { std::signal(SIGPIPE, SIG_DFL); }
    std::string Fifo() {
        std::string fifo = dir / "fifo";
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
    }
    // The bytes of a FIFO's non-blocking reader `fd` until `done` is set and no writer is left.
    static std::string Drain(int fd, const std::atomic<bool>& done) {
        std::string got;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 && done)
                return got;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(TextFileEdges, AFifoWithoutAPartnerIsAnOpenFailure) {
    const Deadline deadline(20);
    const std::string fifo = Fifo();
    AnsiString text = "old";
    std::FILE* current = reinterpret_cast<std::FILE*>(&current);
    EXPECT_EQ(textfile::Load(fifo, text, &current), Result::OpenFailed);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(text, AnsiString("old"));
    current = reinterpret_cast<std::FILE*>(&current);
    EXPECT_EQ(textfile::Save(fifo, "new", &current), Result::OpenFailed);
    EXPECT_EQ(current, nullptr);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// With a partner a FIFO is a pipe like any other: more than the pipe holds at once goes
// through, the reads and writes waiting for the other side.
TEST_F(TextFileEdges, AFifoWithAPartnerIsReadAndWrittenWhole) {
    const Deadline deadline(60);
    const std::string fifo = Fifo();
    const std::string big(300000, 'x');

    // Loading, with a writer: its writes wait while the pipe is full.
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // the writer need not wait
    const int out = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(out, 0) << std::strerror(errno);
    ASSERT_EQ(::fcntl(out, F_SETFL, 0), 0);
    std::thread writer([&] {
        (void)!::write(out, big.data(), big.size()); // ends with EPIPE if no one reads
        ::close(out);
    });
    AnsiString text = "old";
    const Result loaded = textfile::Load(fifo, text);
    ::close(keep); // a writer still waiting, because the load failed, now gets EPIPE
    writer.join();
    EXPECT_EQ(loaded, Result::Ok);
    EXPECT_EQ(text.str().size(), big.size());
    EXPECT_TRUE(text.str() == big);

    // Saving, with a reader.
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::atomic<bool> saved{false};
    std::string got;
    std::thread reader([&] { got = Drain(in, saved); });
    const AnsiString lines(std::string(100000, 'y') + "\n" + big);
    EXPECT_EQ(textfile::Save(fifo, lines), Result::Ok);
    saved = true;
    reader.join();
    ::close(in);
    const std::string expected = textfile::ToFileBytes(lines.view());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// A device loads what it gives up to its end, its first 0x1A or as much as a box holds: /dev/zero
// gives only NULs, which add nothing to the text, and never ends.
TEST_F(TextFileEdges, DevicesAreReadAtMostAsFarAsABoxHolds) {
    const Deadline deadline(100);
    const std::string zero = dir / "zero", random = dir / "random";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", random.c_str()), 0);
    const struct {
        std::string path;
        Result result;
    } cases[] = {
        {"/dev/null", Result::Ok},
        {"/dev/zero", Result::ReadFailed},
        {zero, Result::ReadFailed},
        {random, Result::Ok}, // a 0x1A comes within the first few thousand bytes
    };
    for (const auto& c : cases) {
        AnsiString text = "old";
        std::FILE* current = nullptr;
        EXPECT_EQ(textfile::Load(c.path, text, &current), c.result) << c.path;
        EXPECT_EQ(current, nullptr);
        if (c.result != Result::Ok)
            EXPECT_EQ(text, AnsiString("old")) << c.path;
        else
            EXPECT_LT(text.Length(), 1 << 20) << c.path;
    }
}

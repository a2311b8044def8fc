#include "files/TextFile.h"

#include "io/Replace.h"

#include "tests/files/Permissions.h"
#include "tests/files/TempFolder.h"
#include "tests/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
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

// Saves in a child process whose files may grow to `limit` bytes only, with SIGXFSZ at its
// default (which ends the process); returns the result.
static Result SaveWithSizeLimit(const std::string& path, const AnsiString& text, rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(textfile::Save(path, text)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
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

// ---- Saving at the edges: full disks on every route that writes in place, killed saves and
// their temporary files, bind-mounted targets.

namespace {

const char* ResultName(Result result) {
    switch (result) {
    case Result::Ok:
        return "Ok";
    case Result::OpenFailed:
        return "OpenFailed";
    case Result::ReadFailed:
        return "ReadFailed";
    case Result::WriteFailed:
        return "WriteFailed";
    case Result::TooLong:
        return "TooLong";
    case Result::Cancelled:
        return "Cancelled";
    case Result::Declined:
        return "Declined";
    }
    return "?";
}

// Runs `body` in a child process and returns what it reported (checks made there could not
// fail the test), followed by how the child ended when it did not exit; a child that hangs is
// killed after 60 s.
std::string InChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string report = body();
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(pipeFds[1], report.data() + at, report.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            report += "(timed out)";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        report += "(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return report;
}

// In a child process: gives it a mount namespace of its own with a fresh file system of `type`
// on `folder`. Empty, or why that is not possible here (a reason to skip).
std::string PrivateMount(const std::string& folder, const char* type, const char* options) {
    if (::geteuid() != 0)
        return "skip: mounting needs root";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "skip: no private mount namespace ("s + std::strerror(errno) + ")";
    if (::mount(type, folder.c_str(), type, 0, options) != 0)
        return "skip: cannot mount "s + type + " (" + std::strerror(errno) + ")";
    return "";
}

// Lets the process's files grow to `limit` bytes only; a write past it fails with EFBIG. SIGXFSZ
// stays at its default, which would end the process: the save has to keep it from doing so.
void LimitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
        ::_exit(100);
}

// 120 000 bytes of old contents, and a new text of 600 000 characters with 100 000 LFs: on
// disk 700 000 bytes, so that a room of 650 000 bytes holds the text but not the file.
const std::string oldBytes = [] {
    std::string old;
    for (int i = 0; old.size() < 120000; ++i)
        old += "old line " + std::to_string(i) + "\r\n";
    return old.substr(0, 120000);
}();
const AnsiString newText = [] {
    std::string text;
    while (text.size() < 600000)
        text += "abcde\n";
    return AnsiString(std::move(text));
}();
constexpr rlim_t BetweenTextAndFile = 650000;

// What a file holds, briefly: a failed comparison of long contents would print them whole.
std::string Holds(const std::string& path, const std::string& expected) {
    const std::string bytes = ReadBytes(path);
    if (bytes == expected)
        return "as expected";
    return std::to_string(bytes.size()) + " other bytes, starting " +
           testing::PrintToString(bytes.substr(0, 40));
}

// Within its scope, saves put their temporary files under a name from the start.
struct NamedTemporaries {
    NamedTemporaries() { textfile::AllowUnnamedTemporaryFiles(false); }
    ~NamedTemporaries() { textfile::AllowUnnamedTemporaryFiles(true); }
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

bool HasUnnamedFiles(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Every route that writes an existing file in place reserves the room first: when the file may
// not grow to its new length (RLIMIT_FSIZE), the save fails and the file keeps its old bytes.
// The new text fits the limit and only its CR LF translation does not, so a reservation of the
// text's own length would not do. A name of 250 bytes is no longer written in place at all.
TEST_F(TextFileTest, SaveInPlaceWithoutRoomKeepsTheOldFile) {
    struct Case {
        const char* route;
        std::string file, otherName; // otherName: a second hard link, when not empty
        unsigned dropped;            // capabilities the saving process gives up, as root
        bool rootOnly;
    };
    const std::string sub = dir / "read-only folder";
    std::filesystem::create_directory(sub);
    const Case cases[] = {
        {"two hard links", dir / "linked.txt", dir / "second name.txt", 0, false},
        {"a folder where no file can be made", sub + "/in.txt", "",
         1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH, false},
        {"an owner the temporary file cannot take", dir / "nobody's.txt", "", 1u << CAP_CHOWN,
         true},
        {"a name of 250 bytes", dir / std::string(246, 'n').append(".txt"), "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        if (c.rootOnly && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to make a file of another owner\n", c.route);
            continue;
        }
        ::chmod(sub.c_str(), 0755);
        WriteBytes(c.file, oldBytes);
        if (!c.otherName.empty())
            std::filesystem::create_hard_link(c.file, c.otherName);
        if (c.rootOnly) {
            ASSERT_EQ(::chown(c.file.c_str(), 65534, 65534), 0);
        }
        ::chmod(sub.c_str(), 0555);
        // Held open, the old file keeps its inode number; its link count tells where it went.
        const int old = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);

        const auto save = [&](const AnsiString& text, rlim_t limit) {
            return InChild([&] {
                DroppedCapabilities without(c.dropped);
                if (!without.Ok())
                    return "skip: could not give up capabilities"s;
                if (limit != RLIM_INFINITY)
                    LimitFileSize(limit);
                return std::string(ResultName(textfile::Save(c.file, text)));
            });
        };
        std::string report = save(newText, BetweenTextAndFile);
        if (report.rfind("skip: ", 0) == 0) {
            std::printf("skipped \"%s\": %s\n", c.route, report.c_str());
            continue;
        }
        EXPECT_EQ(report, "WriteFailed");
        EXPECT_EQ(Holds(c.file, oldBytes), "as expected");
        if (!c.otherName.empty()) {
            EXPECT_EQ(Holds(c.otherName, oldBytes), "as expected");
        }

        // With room, the new bytes, and no old byte past them.
        EXPECT_EQ(save("short\n", RLIM_INFINITY), "Ok");
        EXPECT_EQ(ReadBytes(c.file), "short\r\n");
        EXPECT_EQ(save(newText, RLIM_INFINITY), "Ok");
        EXPECT_EQ(Holds(c.file, textfile::ToFileBytes(newText.view())), "as expected");
        if (!c.otherName.empty()) {
            EXPECT_EQ(Holds(c.otherName, ReadBytes(c.file)), "as expected");
        }
        // The long name took the safe route: the old file has no name left.
        struct stat held {};
        ::fstat(old, &held);
        ::close(old);
        EXPECT_EQ(held.st_nlink, c.file.size() > 250 ? 0u : c.otherName.empty() ? 1u : 2u);
    }
}

// The same on a real full disk: a tmpfs with 220 KiB free beside the old file (root, in a
// mount namespace of the test's own), and ramfs, which cannot reserve room, with the file
// size limit.
TEST_F(TextFileTest, SaveInPlaceOnAFullDiskKeepsTheOldFile) {
    struct Case {
        const char* type;
        const char* options;
        rlim_t limit;
    } cases[] = {
        {"tmpfs", "size=340k", RLIM_INFINITY},
        {"ramfs", "", BetweenTextAndFile},
    };
    const std::string file = dir / "linked.txt", second = dir / "second name.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string report = InChild([&] {
            std::string mounted = PrivateMount(dir.path(), c.type, c.options);
            if (!mounted.empty())
                return mounted;
            WriteBytes(file, oldBytes);
            std::filesystem::create_hard_link(file, second);
            if (c.limit != RLIM_INFINITY)
                LimitFileSize(c.limit);
            std::string seen = ResultName(textfile::Save(file, newText));
            seen += ReadBytes(file) == oldBytes ? " old" : " changed";
            seen += ReadBytes(second) == oldBytes ? " old" : " changed";
            // Room for a longer text than the old one, and for a shorter one.
            const AnsiString longer(std::string(200000, 'x') + "\n");
            seen += " "s + ResultName(textfile::Save(file, longer));
            seen += ReadBytes(second) == textfile::ToFileBytes(longer.view()) ? " new" : " wrong";
            seen += " "s + ResultName(textfile::Save(second, "\n"));
            seen += ReadBytes(file) == "\r\n" ? " new" : " wrong";
            return seen + " " + std::to_string(dir.Entries());
        });
        if (report.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << report;
        EXPECT_EQ(report, "WriteFailed old old Ok new Ok new 2");
    }
}

// Saves killed with SIGKILL at random moments, looped, on each route: afterwards the file holds
// its old bytes or its new ones whole, or (written in place) a copy beside it or in the spare
// folder holds the old ones whole and is found as a leftover. No temporary file outlives the
// next save.
TEST_F(TextFileTest, SavesKilledAtRandomMomentsLeaveAWholeFileOrAWholeCopy) {
    const std::string sub = dir / "fixed folder";
    std::filesystem::create_directory(sub);
    std::string file, second = dir / "second name.txt";
    std::string old;
    while (old.size() < (1u << 20))
        old += "old line " + std::to_string(old.size()) + "\r\n";
    std::string text;
    while (text.size() < (16u << 20))
        text += "new line " + std::to_string(text.size()) + "\n";
    const AnsiString newText(text);
    const std::string newBytes = textfile::ToFileBytes(text);
    struct Route {
        const char* name;
        bool unnamed, hardLink;
        unsigned dropped; // capabilities the saving process gives up, as root
    } routes[] = {
        {"through an unnamed temporary file", true, false, 0},
        {"through a named temporary file", false, false, 0},
        {"in place (a second hard link)", true, true, 0},
        // The copy goes to the spare folder: the file's own takes no new file.
        {"in place (a folder that takes no new file)", true, false,
         1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH},
    };
    const unsigned seed = std::random_device()();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        std::filesystem::remove(dir / "f.txt"); // the last route's
        file = route.dropped ? sub + "/f.txt" : dir / "f.txt";
        if (route.dropped && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs root\n", route.name);
            continue;
        }
        if (route.unnamed && !HasUnnamedFiles(dir.path())) {
            std::printf("skipped \"%s\": %s has no O_TMPFILE\n", route.name, dir.path().c_str());
            continue;
        }
        const auto start = [&] {
            std::filesystem::remove(second);
            ::chmod(sub.c_str(), 0755);
            WriteBytes(file, old);
            ::chmod(sub.c_str(), 0555);
            if (route.hardLink)
                std::filesystem::create_hard_link(file, second);
            const pid_t pid = ::fork();
            if (pid == 0) {
                textfile::AllowUnnamedTemporaryFiles(route.unnamed);
                DroppedCapabilities without(route.dropped);
                if (!without.Ok())
                    ::_exit(2);
                ::_exit(textfile::Save(file, newText) == Result::Ok ? 0 : 1);
            }
            return pid;
        };
        // How long a whole save takes here: the kills fall anywhere within it.
        const auto began = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(start(), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - began)
                              .count();
        int wasOld = 0, wasNew = 0, torn = 0;
        for (int round = 0; round < 20; ++round) {
            const pid_t pid = start();
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, static_cast<long>(took))(random)));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            const std::string now = ReadBytes(file);
            const std::vector<std::string> copies = textfile::LeftoverCopies(file);
            if (now == old) {
                ++wasOld;
            } else if (now == newBytes) {
                ++wasNew;
            } else {
                ++torn;
                EXPECT_TRUE(route.hardLink || route.dropped)
                    << "a torn file on a route that never writes in place";
                ASSERT_EQ(copies.size(), 1u) << "a torn file without a whole copy, round " << round;
                EXPECT_EQ(Holds(copies[0], old), "as expected");
            }
            for (const std::string& copy : copies)
                std::filesystem::remove(copy);
            ASSERT_EQ(textfile::Save(file, "next"), Result::Ok);
            // The fixed folder, the file (unless it is in that folder), its second name.
            EXPECT_EQ(dir.Entries(), 1u + (route.dropped ? 0u : 1u) + (route.hardLink ? 1u : 0u))
                << "round " << round;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), {}),
                      route.dropped ? 1 : 0)
                << "round " << round;
        }
        std::printf("%s: %d old, %d new, %d torn with a whole copy\n", route.name, wasOld, wasNew,
                    torn);
    }
}

// What another save or someone else left under the target's temporary names: a stale file is
// removed, a file that a running save holds locked is left alone and another name taken, a
// symbolic link is neither followed nor removed. With every name in use the file is written
// in place. Both ways of making the temporary file.
TEST_F(TextFileTest, SaveRespectsTheTemporaryFilesOfOtherSaves) {
    const std::string file = dir / "f.txt", outside = dir / "outside.txt";
    const auto temporary = [&](int slot) { return dir / io::TemporaryName("f.txt", slot); };
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        std::optional<NamedTemporaries> named;
        if (!unnamed)
            named.emplace();
        WriteBytes(file, "old");
        WriteBytes(outside, "outside");

        WriteBytes(temporary(0), "stale");
        WriteBytes(temporary(3), "stale");
        ASSERT_EQ(textfile::Save(file, "one"), Result::Ok);
        EXPECT_EQ(ReadBytes(file), "one");
        EXPECT_EQ(dir.Entries(), 2u);

        WriteBytes(temporary(0), "in use");
        const int held = ::open(temporary(0).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        std::filesystem::create_symlink(outside, temporary(1));
        ASSERT_EQ(textfile::Save(file, "two"), Result::Ok);
        EXPECT_EQ(ReadBytes(file), "two");
        EXPECT_EQ(ReadBytes(temporary(0)), "in use");
        EXPECT_TRUE(std::filesystem::is_symlink(temporary(1)));
        EXPECT_EQ(ReadBytes(outside), "outside");
        EXPECT_EQ(dir.Entries(), 4u);

        // Every name taken: in place, the same file.
        for (const int slot : {2, 3})
            WriteBytes(temporary(slot), "in use");
        const int held2 = ::open(temporary(2).c_str(), O_RDONLY | O_CLOEXEC);
        const int held3 = ::open(temporary(3).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held2, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::flock(held3, LOCK_EX | LOCK_NB), 0);
        const ino_t before = Inode(file);
        ASSERT_EQ(textfile::Save(file, "three"), Result::Ok);
        EXPECT_EQ(ReadBytes(file), "three");
        EXPECT_EQ(Inode(file), before);

        // Once the saves that held them have ended, the next save removes them.
        for (const int fd : {held, held2, held3})
            ::close(fd);
        ASSERT_EQ(textfile::Save(file, "four"), Result::Ok);
        EXPECT_EQ(ReadBytes(file), "four");
        EXPECT_NE(Inode(file), before);
        EXPECT_TRUE(std::filesystem::is_symlink(temporary(1)));
        EXPECT_EQ(dir.Entries(), 3u);
        std::filesystem::remove(temporary(1));
    }
}

// A file bind-mounted over the target cannot be renamed over (EBUSY): it is written in place,
// with its room reserved first (root, in a mount namespace of the test's own).
TEST_F(TextFileTest, SaveWritesABindMountedTargetInPlace) {
    const std::string source = dir / "source.txt", target = dir / "target.txt";
    const std::string report = InChild([&] {
        std::string mounted = PrivateMount(dir.path(), "tmpfs", "size=340k");
        if (!mounted.empty())
            return mounted;
        WriteBytes(source, oldBytes);
        WriteBytes(target, "");
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "skip: no bind mount ("s + std::strerror(errno) + ")";
        std::string seen = ResultName(textfile::Save(target, newText));
        seen += ReadBytes(source) == oldBytes ? " old" : " changed";
        const AnsiString fits(std::string(150000, 'f'));
        seen += " "s + ResultName(textfile::Save(target, fits));
        seen += ReadBytes(source) == fits.str() ? " new" : " wrong";
        seen += " "s + ResultName(textfile::Save(target, "short"));
        seen += ReadBytes(target) == "short" && ReadBytes(source) == "short" ? " new" : " wrong";
        return seen + " " + std::to_string(dir.Entries());
    });
    if (report.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "WriteFailed old Ok new Ok new 2");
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
        textfile::Options options;
        options.maxLength = 1 << 20;
        options.current = &current;
        EXPECT_EQ(textfile::Load(c.path, text, options), c.result) << c.path;
        EXPECT_EQ(current, nullptr);
        if (c.result != Result::Ok)
            EXPECT_EQ(text, AnsiString("old")) << c.path;
        else
            EXPECT_LT(text.Length(), 1 << 20) << c.path;
    }
}

// A FIFO whose partner holds it open but stays silent: the load and the save wait, telling
// their caller while they do, and end as soon as it says stop; a writer that then talks is
// read as before.
TEST_F(TextFileEdges, AWaitOnASilentPartnerCanBeStopped) {
    const Deadline deadline(20);
    const std::string fifo = Fifo();
    int asked = 0;
    textfile::Options options;
    options.progress = [&](std::uint64_t, std::uint64_t) { return ++asked < 3; };

    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK); // a partner that says nothing
    ASSERT_GE(writer, 0);
    AnsiString text = "old";
    EXPECT_EQ(textfile::Load(fifo, text, options), Result::Cancelled);
    EXPECT_EQ(text, AnsiString("old"));
    EXPECT_EQ(asked, 3);

    // The pipe full and no one reading it: the save waits for room.
    asked = 0;
    const AnsiString big(std::string(1 << 20, 'x'));
    EXPECT_EQ(textfile::Save(fifo, big, options), Result::Cancelled);
    EXPECT_EQ(asked, 3);
    ::close(writer);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// An append-only folder (chattr +a) takes new names but never lets one go: a save there
// writes the file in place, so no temporary file is left that could never be removed.
TEST_F(TextFileTest, AnAppendOnlyFolderIsWrittenInPlace) {
    const std::string sub = dir / "append only";
    std::filesystem::create_directory(sub);
    const std::string file = sub + "/f.txt";
    WriteBytes(file, oldBytes);
    if (std::system(("chattr +a '" + sub + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +a is not possible here (needs root and a file system with it)";
    const Result saved = textfile::Save(file, newText);
    const std::size_t entries =
        static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(sub), {}));
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(std::system(("chattr -a '" + sub + "'").c_str()), 0);
    EXPECT_EQ(saved, Result::Ok);
    EXPECT_TRUE(bytes == textfile::ToFileBytes(newText.view()));
    EXPECT_EQ(entries, 1u);
}

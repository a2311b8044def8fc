// "Megnyit" and "mentés txtbe" in the real main form, offscreen, with scripted file dialogs.

#include "files/FileCommands.h"
#include "io/Replace.h"
#include "tests/support/Deadline.h"
#include "tests/support/ScriptedPresenter.h"
#include "vcl/Menus.h"
#include "vcl/OpenDialog.h"
#include "vcl/Progress.h"
#include "vcl/QtPresenter.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/MemoLimit.h"
#include "window/MainForm.h"

#include "tests/files/Permissions.h"
#include "tests/files/TempFolder.h"
#include "tests/support/RealFileDialog.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string OpenFailed = "Nem siker\xFClt a fil\xE9t megnyitni";
const std::string ReadFailed = "Nem siker\xFClt a fil\xE9t beolvasni";
const std::string WriteFailed = "Nem siker\xFClt a fil\xE9t menteni";

std::string HighBytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

class FileCommands : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        fs::copy_file(fs::path(SKALMO_RUN_DIR) / "TopSecret.jpg", dir.path() / "TopSecret.jpg");
        previous_ = fs::current_path();
        fs::current_path(dir.path());
        Application->CreateForm(Form1);
        Form1->Show();
        QApplication::processEvents();
        ASSERT_NE(Form1->SkalmoObject, nullptr) << "the window did not build its controls";
        ASSERT_TRUE(presenter.shown.empty());
    }
    void TearDown() override {
        if (Form1) {
            delete Form1->SkalmoObject;
            delete Form1;
            Form1 = nullptr;
        }
        fs::current_path(previous_);
        EXPECT_EQ(presenter.PendingAnswers(), 0u) << "a dialog that was expected did not show";
    }

    skalmo& S() const { return *Form1->SkalmoObject; }

    // "Megnyit" with the dialog answered by `path` (std::nullopt: cancelled).
    void Open(std::optional<AnsiString> path) {
        presenter.Answer(std::move(path));
        S().OpenItem->Action()->trigger();
        EXPECT_EQ(S().CurrentFile, nullptr);
    }
    // "mentés txtbe" with the dialog answered by `path`.
    void Save(std::optional<AnsiString> path) {
        presenter.Answer(std::move(path));
        QTest::mouseClick(Form1->Window()->findChild<QPushButton*>("SaveButton"), Qt::LeftButton);
        EXPECT_EQ(S().CurrentFile, nullptr);
    }
    AnsiString Input() const { return S().InputMemo->GetText(); }

    using Texts = std::vector<std::string>;

    TempFolder dir;
    ScriptedPresenter presenter;
    fs::path previous_;
};

TEST_F(FileCommands, LoadingAppendsEachTime) {
    WriteBytes(dir / "ab.txt", "ab");
    WriteBytes(dir / "empty.txt", "");
    S().InputMemo->SetText("x");

    Open(dir / "empty.txt");
    EXPECT_EQ(Input(), AnsiString("x"));
    Open(dir / "ab.txt");
    EXPECT_EQ(Input(), AnsiString("xab"));
    Open(dir / "ab.txt");
    EXPECT_EQ(Input(), AnsiString("xabab"));
    EXPECT_EQ(presenter.Take(), Texts{});
    EXPECT_EQ(presenter.requests.at(0).DefaultExt, AnsiString(""));
}

// A file appended to a large box is read straight into it; one whose reading lets events
// through (a repaint would show part of it) is read again into a buffer of its own. Either
// way the box gets the file once, translated.
TEST_F(FileCommands, LoadingOntoALargeBoxReadsTheFileOnceWhicheverWay) {
    struct SlowFirstStep : ProgressScope::Watcher {
        bool Stepped(const AnsiString&, std::uint64_t done, std::uint64_t) override {
            if (told.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            told.push_back(done);
            return true;
        }
        std::vector<std::uint64_t> told;
    };
    std::string file;
    while (file.size() < 300'000)
        file += "sor\r\n\xF5\xFB\0"s + std::to_string(file.size());
    WriteBytes(dir / "f.txt", file + "\x1A" + "after");
    std::string translated = file;
    std::erase(translated, '\r');
    std::erase(translated, '\0');
    const std::string held(400'000, 'h');
    for (const bool slow : {false, true}) {
        S().InputMemo->SetText(held);
        SlowFirstStep steps;
        ProgressScope::Watcher* previous = ProgressScope::Watch(slow ? &steps : nullptr);
        Open(dir / "f.txt");
        ProgressScope::Watch(previous);
        EXPECT_EQ(Input().str(), held + translated) << slow;
        EXPECT_EQ(presenter.Take(), Texts{}) << slow;
        if (slow) {
            // Read again from the start after the first piece.
            ASSERT_GE(steps.told.size(), 2u);
            EXPECT_GT(steps.told[0], 0u);
            EXPECT_LT(steps.told[1], steps.told[0] + 1);
        }
    }
}

TEST_F(FileCommands, AFileLongerThanABoxHoldsIsRefusedUnread) {
    // Sparse: its size is all that matters, it is never read.
    WriteBytes(dir / "big.txt", "");
    fs::resize_file(std::string(dir / "big.txt"), memo::MaxLength + 1);
    S().InputMemo->SetText("x");
    Open(dir / "big.txt");
    EXPECT_EQ(Input(), AnsiString("x"));
    EXPECT_EQ(presenter.Take(), Texts{std::string(memo::TooLongMessage.view())});
}

TEST_F(FileCommands, LoadingTranslatesTheFile) {
    WriteBytes(dir / "t.txt", "a\r\nb\rc\0d"s + HighBytes() + "\x1A" + "after");
    Open(dir / "t.txt");
    EXPECT_EQ(Input(), AnsiString("a\nbcd" + HighBytes()));
    EXPECT_EQ(presenter.Take(), Texts{});

    // Ő and ű keep their codes.
    S().InputMemo->SetText("");
    WriteBytes(dir / "hu.txt", "\xF5\xFB");
    Open(dir / "hu.txt");
    EXPECT_EQ(S().InputMemo->Editor()->toPlainText(), QString::fromUtf8("\u0151\u0171"));

    S().InputMemo->SetText("");
    WriteBytes(dir / "sub.txt", "\x1A"
                                "abc");
    Open(dir / "sub.txt");
    EXPECT_EQ(Input(), AnsiString(""));
}

TEST_F(FileCommands, SavingWritesTheOutputBoxAndLoadsBack) {
    const std::string path = dir / "out.txt";
    S().OutputMemo->SetText("a\r\nb");
    Save(path);
    EXPECT_EQ(ReadBytes(path), "a\r\r\nb");
    EXPECT_EQ(presenter.requests.at(0).DefaultExt, AnsiString("txt"));
    Open(path);
    EXPECT_EQ(Input(), AnsiString("a\nb"));

    S().InputMemo->SetText("");
    S().OutputMemo->SetText("p\x1Aq" + HighBytes());
    Save(path);
    EXPECT_EQ(ReadBytes(path), "p\x1Aq" + HighBytes());
    Open(path);
    EXPECT_EQ(Input(), AnsiString("p"));

    // An empty box empties the file.
    S().OutputMemo->SetText("");
    Save(path);
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(presenter.Take(), Texts{});
}

TEST_F(FileCommands, CancellingChangesNothing) {
    const std::string path = dir / "f.txt";
    WriteBytes(path, "file");
    S().InputMemo->SetText("in");
    S().OutputMemo->SetText("out");

    // On first use, then after a file was chosen with each dialog.
    Open(std::nullopt);
    Save(std::nullopt);
    Open(path);
    Save(path);
    EXPECT_EQ(ReadBytes(path), "out");
    WriteBytes(path, "file");
    S().InputMemo->SetText("in");
    Open(std::nullopt);
    Save(std::nullopt);

    EXPECT_EQ(Input(), AnsiString("in"));
    EXPECT_EQ(ReadBytes(path), "file");
    EXPECT_EQ(S().OpenDialog->FileName, AnsiString(path));
    EXPECT_EQ(S().SaveDialog->FileName, AnsiString(path));
    EXPECT_EQ(presenter.Take(), Texts{});
    EXPECT_EQ(dir.Entries(), 2u); // the picture and f.txt
}

TEST_F(FileCommands, FailuresAreReportedAndChangeNothing) {
    S().InputMemo->SetText("in");
    S().OutputMemo->SetText("out");

    Open(dir / "missing.txt");
    EXPECT_EQ(presenter.Take(), Texts{OpenFailed});
    Open(dir.path().string()); // a folder opens, but cannot be read
    EXPECT_EQ(presenter.Take(), Texts{ReadFailed});
    EXPECT_EQ(Input(), AnsiString("in"));

    Save(dir / "no/such/folder.txt");
    EXPECT_EQ(presenter.Take(), Texts{OpenFailed});
    Save("/dev/full");
    EXPECT_EQ(presenter.Take(), Texts{WriteFailed});
}

TEST_F(FileCommands, ReadOnlyTargetIsLeftAsItWas) {
    AsOrdinaryUser user;
    if (!user.Ok())
        GTEST_SKIP() << "running as root without a way to give up the permission override";
    const std::string path = dir / "ro.txt";
    WriteBytes(path, "old");
    ::chmod(path.c_str(), 0444);
    S().OutputMemo->SetText("new");
    Save(path);
    EXPECT_EQ(presenter.Take(), Texts{OpenFailed});
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0444));
}

// The real file dialog: a name typed without an extension gets ".txt".
TEST_F(FileCommands, TypedNameGetsTheDefaultExtension) {
    QtPresenter real;
    const ScopedPresenter installed(&real);
    bool answered = false;
    QObject context;
    WhenFileDialogOpens(context, [&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(dir.path().string()));
        TypeFileName(dialog, "typed");
        answered = true;
    });
    S().OutputMemo->SetText("a\r\nb");
    QTest::mouseClick(Form1->Window()->findChild<QPushButton*>("SaveButton"), Qt::LeftButton);

    EXPECT_TRUE(answered);
    EXPECT_EQ(ReadBytes(dir / "typed.txt"), "a\r\r\nb");
    EXPECT_FALSE(fs::exists(dir / "typed"));
    EXPECT_EQ(S().SaveDialog->FileName, AnsiString(dir / "typed.txt"));
}

// A FIFO whose writer holds it open and says nothing: after about half a second the progress
// dialog shows, the window is kept drawn, and "Mégse" ends the wait with the box unchanged and
// no message. The same for a save into a full pipe that no one reads.
TEST_F(FileCommands, AWaitOnASilentFifoShowsItselfAndCanBeCancelled) {
    const Deadline deadline(30);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int partner = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(partner, 0);
    int shown = 0;
    QString label, button;
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            ++shown;
            label = dialog->labelText();
            if (auto* mégse = dialog->findChild<QPushButton*>())
                button = mégse->text();
            dialog->cancel();
        }
    });
    cancel.start();

    S().InputMemo->SetText("x");
    Open(AnsiString(fifo));
    EXPECT_EQ(Input(), AnsiString("x"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(label.toStdString(), "A filé beolvasása…");
    EXPECT_EQ(button.toStdString(), "Mégse");

    S().OutputMemo->SetText(AnsiString(std::string(1 << 20, 'y')));
    Save(AnsiString(fifo));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(label.toStdString(), "A filé mentése…");
    EXPECT_EQ(presenter.Take(), Texts{});
    ::close(partner);
}

// A copy of a file's old bytes that a killed in-place save left is named when the file is
// loaded or saved, until it is removed.
TEST_F(FileCommands, ACopyLeftByAKilledSaveIsNamed) {
    const std::string file = dir / "f.txt";
    WriteBytes(file, "half new");
    const std::string real = fs::canonical(file).string();
    const std::string copy = dir / io::CopyName(real, 0);
    WriteBytes(copy, "old");
    const std::string told = "A(z) \x84" + file +
                             "\x94 fil\xE9 egy f\xE9lbeszakadt ment\xE9se ut\xE1n a fil\xE9 "
                             "r\xE9gi tartalma itt maradt meg: \x84" +
                             copy + "\x94";
    Open(AnsiString(file));
    EXPECT_EQ(presenter.Take(), Texts{told});
    S().OutputMemo->SetText("new");
    Save(AnsiString(file));
    EXPECT_EQ(presenter.Take(), Texts{told});
    EXPECT_EQ(ReadBytes(copy), "old");
    fs::remove(copy);
    Open(AnsiString(file));
    EXPECT_EQ(presenter.Take(), Texts{});
}

// Several files named at start that cannot be loaded: one message naming each and why.
TEST_F(FileCommands, SeveralFilesThatFailGetOneMessage) {
    WriteBytes(dir / "ok.txt", "ok");
    std::vector<AnsiString> files{AnsiString(dir / "ok.txt")};
    for (int i = 0; i < 25; ++i)
        files.emplace_back(dir / ("missing " + std::to_string(i) + ".txt"));
    files.emplace_back(dir.path().string()); // a folder: not readable as a file
    S().InputMemo->SetText("");
    LoadFiles(S(), files);
    EXPECT_EQ(Input(), AnsiString("ok"));
    const Texts shown = presenter.Take();
    ASSERT_EQ(shown.size(), 1u);
    std::string expected = "Nem siker\xFClt a fil\xE9ket megnyitni:";
    for (int i = 0; i < 20; ++i)
        expected += "\n\x84" + (dir / ("missing " + std::to_string(i) + ".txt")) +
                    "\x94: No such file or directory";
    expected += "\n\x85 \xE9s m\xE9g 6 fil\xE9.";
    EXPECT_EQ(shown[0], expected);
}

} // namespace

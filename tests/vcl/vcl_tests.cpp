// The component layer on a real offscreen Qt: ownership, the guard and the exception display,
// the form and its menu bar, the controls, the picture loader, the dialogs.

#include "tests/support/Deadline.h"
#include "tests/support/HungarianLocale.h"
#include "tests/support/RealFileDialog.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TestApplication.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Jpeg.h"
#include "vcl/Menus.h"
#include "vcl/OpenDialog.h"
#include "vcl/Progress.h"
#include "vcl/QtPresenter.h"
#include "vcl/StdCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole asset as raw bytes; a file that cannot be opened leaves the stream failed, so
// the iterator range is empty and the result is an empty string.
std::string ReadAsset(const char* name) {
    std::ifstream in(fs::path(SKALMO_ASSETS_DIR) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each suite shares one application made once, and each test gets its own ScriptedPresenter, whose
// shown list, Take, Answer and requests the tests read to see what would have been displayed or
// asked.
class Layer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    ScriptedPresenter presenter;
};

// Records the order in which components go.
class Tracked : public TComponent {
public:
    // Passing owner to TComponent puts the object in its owner's list; log is held by reference,
    // so it must outlive every Tracked that writes to it.
    Tracked(TComponent* owner, std::vector<int>& log, int id)
        : TComponent(owner), log_(log), id_(id) {}
    // Appending in the destructor makes the log the order of destruction.
    ~Tracked() override { log_.push_back(id_); }

private:
    std::vector<int>& log_;
    int id_;
};

} // namespace

// Trace: 0 owns 1, 2 and 3, and 1 owns 11; deleting 2 logs 2 first, then deleting 0 logs 0 (its
// own body runs before the base frees its components), then 3 before 1 (last made, first freed),
// then 11 only after 1's body has run.
TEST_F(Layer, OwnerDestroysItsComponentsLastFirstAndForgetsOnesDeletedBefore) {
    std::vector<int> log;
    auto* owner = new Tracked(nullptr, log, 0);
    auto* first = new Tracked(owner, log, 1);
    new Tracked(first, log, 11);
    auto* second = new Tracked(owner, log, 2);
    new Tracked(owner, log, 3);
    delete second;
    // Two, not three: the deleted component took itself out of its owner's list, so the owner will
    // not free it a second time.
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    EXPECT_EQ(log, (std::vector<int>{2, 0, 3, 1, 11}));
}

TEST_F(Layer, ControlsGoWithTheirFormAndTakeTheirWidgets) {
    auto* form = new TForm(nullptr);
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    // QPointer becomes null when the widget is destroyed, so this observes the widget's end
    // without owning it.
    QPointer<QWidget> widget = memo->Widget();
    delete form;
    EXPECT_TRUE(widget.isNull());
}

TEST_F(Layer, GuardShowsEveryThrownObjectAndLetsNothingEscape) {
    const AnsiString& title = Application->GetTitle();
    EXPECT_EQ(title, "Vcl_tests");
    struct Case {
        std::function<void()> raise;
        std::vector<std::string> shown; // error texts
    };
    // Each case pairs a thrown object with the error texts expected; the texts show a period added
    // after "Hiba" and "boom" but not after texts ending in "." or ")", nothing shown for EAbort
    // or for no throw, and one empty error for a non-exception object.
    const Case cases[] = {
        {[] { throw Exception("Hiba"); }, {"Hiba."}},
        {[] { throw Exception("Range check error."); }, {"Range check error."}},
        {[] { throw Exception("(x)"); }, {"(x)"}}, // ")" is below "."
        {[] { throw ERangeError(); }, {"Range check error."}},
        {[] { throw EAbort(); }, {}},
        {[] { throw std::runtime_error("boom"); }, {"boom."}},
        {[] { throw 42; }, {""}},
        {[] {}, {}},
    };
    for (const Case& c : cases) {
        // RunGuarded must swallow every case, including the int, or the loop would end early.
        RunGuarded(c.raise);
        std::vector<std::string> errors;
        for (const auto& s : presenter.shown) {
            EXPECT_EQ(s.kind, ScriptedPresenter::Shown::Error);
            EXPECT_EQ(s.title, title);
            errors.emplace_back(s.text.view());
        }
        // Clearing after each case keeps one case's texts out of the next comparison.
        presenter.shown.clear();
        EXPECT_EQ(errors, c.shown);
    }
}

TEST_F(Layer, ClickHandlersRunThroughTheGuard) {
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    int clicks = 0;
    button->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
        // The busy cursor shows while a handler runs.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw EConvertError("'x' is not a valid integer value");
    };
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The handler threw, yet the override cursor is gone, so the guard restores it on the
    // exception path too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(presenter.Take(), std::vector<std::string>{"'x' is not a valid integer value."});
}

TEST_F(Layer, MenuBarTakesItsHeightFromTheClientAreaAndTheOuterSizeStays) {
    TForm form(nullptr);
    form.SetClientWidth(805);
    form.SetClientHeight(431);
    // The outer width is the client width plus the frame's 8 pixels, 813 - 805.
    EXPECT_EQ(form.GetWidth(), 813);
    auto* menu = new TMainMenu(&form);
    EXPECT_EQ(form.GetMenu(), menu);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Megnyit");
    menu->Items->Add(item);
    const int barHeight = menu->Bar()->height();
    EXPECT_GT(barHeight, 10);
    // The bar takes its height out of the client area: with a bar of h pixels the client height
    // drops to 431 - h while the window stays 431 high.
    EXPECT_EQ(form.GetClientHeight() + barHeight, 431);
    EXPECT_EQ(form.Window()->height(), 431);
    // The client area starts just below the bar and keeps the full client width.
    EXPECT_EQ(form.ClientArea()->geometry(), QRect(0, barHeight, 805, 431 - barHeight));
    // A second menu does not replace the bar.
    auto* other = new TMainMenu(&form);
    EXPECT_EQ(form.GetMenu(), menu);
    delete other;
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    // Triggering the item's QAction runs its OnClick, the same path a menu click takes.
    item->Action()->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Layer, OnShowFiresOnEachShowingBeforeTheWindowIsVisible) {
    TForm form(nullptr);
    std::vector<bool> visibleAtShow;
    form.OnShow = [&](TObject*) {
        // Records whether the native window exists and is visible at the moment the handler runs.
        visibleAtShow.push_back(form.Window()->windowHandle() &&
                                form.Window()->windowHandle()->isVisible());
        throw Exception("show failed");
    };
    form.Show();
    // The handler threw, but the form still ends up visible and the error goes to the presenter.
    EXPECT_TRUE(form.GetVisible()); // shown all the same
    // Hiding the window lets the second Show go through the showing path again.
    form.Window()->hide();
    form.Show();
    EXPECT_EQ(visibleAtShow, (std::vector<bool>{false, false}));
    EXPECT_EQ(presenter.Take(), (std::vector<std::string>{"show failed.", "show failed."}));
}

TEST_F(Layer, MemoKeepsItsBytesThroughTheRealEditor) {
    TForm form(nullptr);
    TMemo memo(&form);
    memo.SetParent(&form);
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    // Lone LF, lone CR, CR LF and all bytes 1 to 255 must come back unchanged, so the editor may
    // not normalise breaks or recode bytes.
    const std::string texts[] = {"a\r\nb\nc\rd\r\n\r\n", "\r\n", "\n\n\r\r", all + "\r\n" + all};
    for (const std::string& text : texts) {
        memo.SetText(text);
        EXPECT_EQ(memo.GetText().str(), text);
    }
    // A text with an embedded NUL is cut at the NUL, both in GetText and in the editor itself.
    memo.SetText(std::string("ab\0cd", 5));
    EXPECT_EQ(memo.GetText().str(), "ab");
    EXPECT_EQ(memo.Editor()->toPlainText(), "ab");
}

TEST_F(Layer, MemoReadsTypedTextWithCrLfBreaksAndQuestionMarksOutsideTheCodePage) {
    TForm form(nullptr);
    TMemo memo(&form);
    memo.SetParent(&form);
    memo.Editor()->insertPlainText(QString::fromUtf8("ő\nñ😀"));
    QTest::keyClick(memo.Editor(), Qt::Key_Return);
    QTest::keyClicks(memo.Editor(), "x");
    // The single byte for the first letter, then CR LF for the inserted LF, then one question mark
    // for the n with tilde and one for the emoji, although the emoji is two UTF-16 units, then CR
    // LF for Return.
    EXPECT_EQ(memo.GetText().str(), "\xF5\r\n??\r\nx");
}

// Shift+Enter and a pasted U+2028 are the user's line breaks: CR LF like Enter. A lone LF the
// program put into the box stays a lone LF, also after the user edits around it and undoes.
TEST_F(Layer, EveryLineBreakTheUserTypesOrPastesIsCrLf) {
    TForm form(nullptr);
    TMemo memo(&form);
    memo.SetParent(&form);
    QPlainTextEdit* editor = memo.Editor();
    // processEvents after each key lets any deferred handling of the edit finish before the text
    // is read.
    const auto type = [&](const char* text, Qt::KeyboardModifiers modifiers, Qt::Key key) {
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key, modifiers);
        QApplication::processEvents();
    };
    type("A", Qt::ShiftModifier, Qt::Key_Return);
    type("B", Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_Enter);
    type("C", Qt::NoModifier, Qt::Key_Return);
    EXPECT_EQ(memo.GetText().str(), "A\r\nB\r\nC\r\n");

    // A pasted U+2028, LF and lone CR are each user breaks, so all three come back as CR LF.
    QApplication::clipboard()->setText(QString::fromUtf8("p\u2028q\nr\rs"));
    editor->paste();
    QApplication::processEvents();
    EXPECT_EQ(memo.GetText().str(), "A\r\nB\r\nC\r\np\r\nq\r\nr\r\ns");
    // One undo removes the whole paste, the converted breaks included.
    editor->undo(); // the paste and its breaks go in one step
    EXPECT_EQ(memo.GetText().str(), "A\r\nB\r\nC\r\n");

    // Pasted into a text of the program's, only the pasted separator becomes a break.
    memo.SetText("a\nb\nc");
    // Right moves past "a" and Shift+Right selects the LF after it, so the paste replaces that LF
    // while the second program LF stays lone.
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::clipboard()->setText(QString::fromUtf8("x\u2028y"));
    editor->paste();
    QApplication::processEvents();
    EXPECT_EQ(memo.GetText().str(), "ax\r\nyb\nc");

    memo.SetText("x\ny");
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "z");
    // Ctrl+Home and two Deletes remove "x" and the program's LF; after the undo the LF comes back
    // as a lone LF, not CR LF.
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Delete);
    editor->undo();
    QApplication::processEvents();
    EXPECT_EQ(memo.GetText().str(), "x\nyz");
}

TEST_F(Layer, TabMovesOnFromTheMemoAndVisitsOnlyTheCheckedRadioButton) {
    TForm form(nullptr);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    auto* first = new TRadioButton(&form);
    first->SetParent(&form);
    first->SetChecked(true);
    auto* second = new TRadioButton(&form);
    second->SetParent(&form);
    second->SetTop(20);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetTop(40);
    form.Show();
    // Making the form active lets setFocus and Tab move the real focus in an offscreen run.
    QApplication::setActiveWindow(form.Window());
    memo->Widget()->setFocus();
    const auto tabTo = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    // Tab leaves the memo instead of inserting a tab, and lands on the checked radio button,
    // skipping the unchecked one.
    EXPECT_EQ(tabTo(), first->Widget());
    EXPECT_EQ(tabTo(), button->Widget());
    // One group: checking one unchecks the other, and the Tab stop moves with it.
    QTest::mouseClick(second->Widget(), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(second->GetChecked());
    EXPECT_FALSE(first->GetChecked());
    memo->Widget()->setFocus();
    // After the click the Tab stop of the group is the newly checked button.
    EXPECT_EQ(tabTo(), second->Widget());
    // The program may uncheck the checked button, leaving none checked.
    second->SetChecked(false);
    EXPECT_FALSE(first->GetChecked() || second->GetChecked());
}

TEST_F(Layer, OpenDialogTakesTheChosenNameAndKeepsItOnCancel) {
    TOpenDialog dialog(nullptr);
    dialog.DefaultExt = "txt";
    // Answers are queued in order: the first Execute gets the name, the second a cancel.
    presenter.Answer(AnsiString("/tmp/a b/\xC5\x91.txt"));
    presenter.Answer(std::nullopt);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.Execute());
    // A cancel returns false and keeps the name chosen before.
    EXPECT_EQ(dialog.FileName, "/tmp/a b/\xC5\x91.txt");
    ASSERT_EQ(presenter.requests.size(), 2u);
    EXPECT_EQ(presenter.requests[0].DefaultExt, "txt");
    // The second request is filled with the last name chosen, so the dialog opens on it.
    EXPECT_EQ(presenter.requests[1].FileName, "/tmp/a b/\xC5\x91.txt");
}

// Within a run the dialog starts in the home folder, then where the last file chosen was, and
// with its own last name; it reads and writes no QtProject.conf, so nothing of an earlier run
// shows and nothing of this one stays.
TEST_F(Layer, RealFileDialogStartsAtHomeThenAtTheLastFileAndKeepsNoHistory) {
    // The process id in the name keeps parallel runs of this binary apart.
    const fs::path root =
        fs::temp_directory_path() / ("skalmo_dialog_" + std::to_string(::getpid()));
    const fs::path home = root / "home", docs = root / "docs", secret = root / "secret";
    for (const fs::path& p : {home, docs, secret})
        fs::create_directories(p);
    const QString secretUrl =
        QUrl::fromLocalFile(QString::fromStdString(secret.string())).toString();
    const fs::path conf =
        fs::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "QtProject.conf";
    // A config claiming history and a last folder pointing at secret; if the dialog read it,
    // secret would show.
    const std::string earlier = "[FileDialog]\nhistory=" + secretUrl.toStdString() +
                                "\nlastVisited=" + secretUrl.toStdString() + "\n";
    std::ofstream(conf) << earlier;
    const QByteArray oldHome = qgetenv("HOME");
    // The dialog's first folder comes from HOME, so it is pointed at a fresh folder for this run.
    qputenv("HOME", QByteArray::fromStdString(home.string()));

    QtPresenter real;
    const ScopedPresenter installed(&real);
    struct Seen {
        QString folder;
        QStringList history, selected;
    };
    std::vector<Seen> seen;
    QObject context;
    // Each answer records the folder, history and selection the next dialog opened with, then
    // types the name or cancels.
    const auto answer = [&](const std::optional<QString>& name) {
        WhenFileDialogOpens(context, [&seen, name](QFileDialog& dialog) {
            seen.push_back(
                {dialog.directory().absolutePath(), dialog.history(), dialog.selectedFiles()});
            if (name)
                TypeFileName(dialog, *name);
            else
                dialog.reject();
        });
    };
    // The second object starts in docs too, so the last folder is shared between dialogs while the
    // selected name belongs to first.
    TOpenDialog first(nullptr), second(nullptr);
    const QString chosen = QString::fromStdString((docs / "a.txt").string());
    answer(chosen);
    EXPECT_TRUE(first.Execute());
    answer(std::nullopt);
    EXPECT_FALSE(second.Execute());
    answer(std::nullopt);
    EXPECT_FALSE(first.Execute());
    // HOME is restored before the ASSERT below, which could otherwise return with it still
    // changed.
    qputenv("HOME", oldHome);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].folder, QString::fromStdString(home.string()));
    EXPECT_FALSE(seen[0].history.contains(QString::fromStdString(secret.string())));
    EXPECT_EQ(first.FileName, AnsiString(chosen.toStdString()));
    EXPECT_EQ(seen[1].folder, QString::fromStdString(docs.string()));
    EXPECT_EQ(seen[2].folder, QString::fromStdString(docs.string()));
    EXPECT_EQ(seen[2].selected, QStringList{chosen});
    std::ifstream in(conf);
    // The config is compared byte for byte: the dialog neither rewrote nor added to it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    fs::remove(conf);
    fs::remove_all(root);
}

// Qt's own texts are Hungarian whatever the locale; the message box's button stays "OK".
TEST_F(Layer, QtsOwnTextsAreHungarian) {
    // Made first, so that the dialog below keeps no history in the folder that the other
    // tests of this binary share (they may run at the same time).
    const QtPresenter real;
    QFileDialog dialog;
    // A non-native dialog shows Qt's own title text, which is what the translation covers.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Megnyitás"));
    QPlainTextEdit editor;
    // createStandardContextMenu hands the menu to the caller, so unique_ptr frees it.
    std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text().section('\t', 0, 0); // without the shortcut
    EXPECT_TRUE(items.contains(QString::fromUtf8("&Beillesztés"))) << items.join("|").toStdString();
    QMessageBox box(QMessageBox::NoIcon, "", "", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "OK");
}

class Picture : public Layer {
protected:
    // Each test works in a fresh folder named by process id, and relative names like "missing.jpg"
    // resolve there.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("skalmo_picture_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old working directory is restored before the folder is removed.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    static void Write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    fs::path dir_, previous_;
};

TEST_F(Picture, LoadsOurBackgroundAtItsSize) {
    Write("TopSecret.jpg", ReadAsset("TopSecret.jpg"));
    TPicture picture;
    picture.LoadFromFile("TopSecret.jpg");
    EXPECT_EQ(picture.GetWidth(), 805);
    EXPECT_EQ(picture.GetHeight(), 420);
    // The stamp's red at its middle, the paper elsewhere.
    const QImage& image = picture.GetGraphic()->Image();
    // A pixel near the top-left is strongly red, and the last pixel is fully opaque.
    EXPECT_GT(qRed(image.pixel(5, 5)), 150);
    EXPECT_EQ(qAlpha(image.pixel(804, 419)), 255);
}

TEST_F(Picture, FailuresRaiseTheFileOrTheDecoderError) {
    const std::string good = ReadAsset("TopSecret.jpg");
    fs::create_directory("folder.jpg");
    Write("text.jpg", "This is not a picture.\n");
    // Twenty bytes keep the start of the file but cut it before decoding can finish.
    Write("cut.jpg", good.substr(0, 20));
    // Our background with its frame header claiming 65500 x 65500: 17 GB once decoded.
    std::string huge = good;
    // Walks JPEG segments: starting at 2 skips the start marker, each step skips two marker bytes
    // plus the big-endian length at at+2 and at+3, and at + 9 keeps at+8 inside the data.
    for (std::size_t at = 2; at + 9 < huge.size();
         at += 2 + (static_cast<unsigned char>(huge[at + 2]) << 8 |
                    static_cast<unsigned char>(huge[at + 3]))) {
        // Masking with 0xFC matches the frame markers 0xC0 to 0xC3, whose header holds the size.
        if ((static_cast<unsigned char>(huge[at + 1]) & 0xFC) == 0xC0) {
            // Overwrites the two-byte height at at+5 and the two-byte width at at+7, then stops at
            // the first frame header.
            huge.replace(at + 5, 4, "\xFF\xDC\xFF\xDC");
            break;
        }
    }
    Write("huge.jpg", huge);
    // Only a regular file of a bounded size is read: a FIFO without a writer would be waited on
    // for ever, /dev/zero and /dev/urandom read without end.
    const Deadline deadline(30);
    // mkfifo returns 0 on success; a FIFO with no writer would block an ordinary open.
    ASSERT_EQ(::mkfifo("fifo.jpg", 0600), 0);
    for (const char* device : {"null", "zero", "urandom"})
        fs::create_symlink(std::string("/dev/") + device, std::string(device) + ".jpg");
    Write("long.jpg", "");
    // resize_file makes a file one byte past the loader's limit without writing data.
    fs::resize_file("long.jpg", TJPEGImage::MaxFileSize + 1); // sparse: nothing is written
    const auto failed = [&](const char* name, const char* why) {
        // The expected message names the absolute path and then the reason.
        return "Cannot open file \"" + (dir_ / name).string() + "\". " + why;
    };
    const std::string full = (dir_ / "missing.jpg").string();
    struct Case {
        const char* name;
        std::string message;
    };
    // Messages are prefixes: "JPEG error #" for the cut file, where the error number is not fixed.
    const Case cases[] = {
        {"missing.jpg", "Cannot open file \"" + full + "\". No such file or directory"},
        {"folder.jpg",
         "Cannot open file \"" + (dir_ / "folder.jpg").string() + "\". Is a directory"},
        {"hi\xC3\xA1nyz\xC3\xB3 \xC5\x91.jpg", // UTF-8 on disk, code page 1250 in the message
         "Cannot open file \"" + dir_.string() + "/hi\xE1nyz\xF3 \xF5.jpg\". No such file"},
        {"text.jpg", "JPEG error #53"},
        {"cut.jpg", "JPEG error #"},
        {"huge.jpg", "JPEG error #41"},
        {"picture.png", "Unknown picture file extension (.png)"},
        {"fifo.jpg", failed("fifo.jpg", "Invalid argument")},
        {"null.jpg", failed("null.jpg", "Invalid argument")},
        {"zero.jpg", failed("zero.jpg", "Invalid argument")},
        {"urandom.jpg", failed("urandom.jpg", "Invalid argument")},
        {"long.jpg", failed("long.jpg", "File too large")},
    };
    for (const Case& c : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(c.name);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const Exception& e) {
            // Only the first c.message.size() characters are compared, so longer messages still
            // match.
            EXPECT_EQ(e.Message.str().substr(0, c.message.size()), c.message) << c.name;
        }
        // A failed load must leave no graphic behind.
        EXPECT_EQ(picture.GetGraphic(), nullptr);
    }
}

// Under a Hungarian UTF-8 locale the system's text joins the message as code page 1250, in
// the picture's error and in a library's exception shown by the guard.
TEST_F(Picture, SystemTextsInMessagesAreCodePage1250UnderAHungarianLocale) {
    HungarianLocale hungarian("UTF-8", SKALMO_LOCALE_CACHE);
    // Without the locale the test skips rather than fails.
    if (!hungarian.Ok())
        GTEST_SKIP() << hungarian.Why();
    // The expected system text is written as code page 1250 bytes.
    const std::string noSuchFile = "Nincs ilyen f\xE1jl vagy k\xF6nyvt\xE1r";
    try {
        TPicture picture;
        picture.LoadFromFile("missing.jpg");
        ADD_FAILURE() << "missing.jpg loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.str(),
                  "Cannot open file \"" + (dir_ / "missing.jpg").string() + "\". " + noSuchFile);
    }
    // system_error's text is "x: " followed by the system's message, and the guard adds the
    // period.
    RunGuarded([] { throw std::system_error(ENOENT, std::generic_category(), "x"); });
    EXPECT_EQ(presenter.Take(), std::vector<std::string>{"x: " + noSuchFile + "."});
}

TEST_F(Picture, DamagedDataAfterAGoodHeaderAndAnEmptyFileStillLoad) {
    const std::string good = ReadAsset("TopSecret.jpg");
    Write("half.jpg", good.substr(0, good.size() / 2));
    Write("empty.jpg", "");
    TPicture half;
    // A file cut in half still decodes its header, so the width is known.
    half.LoadFromFile("half.jpg");
    EXPECT_EQ(half.GetWidth(), 805);
    TPicture empty;
    empty.LoadFromFile("empty.jpg");
    ASSERT_NE(empty.GetGraphic(), nullptr);
    // An empty file loads to an empty graphic instead of raising.
    EXPECT_TRUE(empty.GetGraphic()->IsEmpty());
}

TEST_F(Layer, RealMessageBoxesCarryTheTitleTextAndIcon) {
    QtPresenter real;
    const ScopedPresenter installed(&real);
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon;
    };
    std::vector<Seen> seen;
    QTimer closer;
    // Polling every 20 ms finds the modal box, records it and presses OK, which ends the modal
    // wait of the call below.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    closer.start(20);
    // The code page 1250 text of ShowMessage appears as UTF-8 in the box.
    ShowMessage("Nem megfelel\xF5 hossz\xFAs\xE1g\xFA input;");
    RunGuarded([] { throw ERangeError(); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Vcl_tests");
    EXPECT_EQ(seen[0].text, QString::fromUtf8("Nem megfelelő hosszúságú input;"));
    EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen[1].title, "Vcl_tests");
    EXPECT_EQ(seen[1].text, "Range check error.");
    // A plain message has no icon; an error from the guard shows the critical one.
    EXPECT_EQ(seen[1].icon, QMessageBox::Critical);
}

TEST_F(Layer, MemoBreaksLinesAnywhereOnlyForTextsWithALongUnbrokenRun) {
    // Word wrapping is quadratic in such a run (see bench/gui).
    TForm form(nullptr);
    TMemo memo(&form);
    memo.SetParent(&form);
    memo.SetText("Titkos \xFCzenet, szavakkal.\r\n");
    EXPECT_EQ(memo.Editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo.SetText(std::string(300, '0'));
    // A run of 300 characters with no break switches to wrapping anywhere; the short text switches
    // back.
    EXPECT_EQ(memo.Editor()->wordWrapMode(), QTextOption::WrapAnywhere);
    memo.SetText("r\xF6vid");
    EXPECT_EQ(memo.Editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Text inserted through the editor switches the mode too, once events are processed.
    memo.Editor()->insertPlainText(QString(300, QChar('1'))); // pasted
    QApplication::processEvents();
    EXPECT_EQ(memo.Editor()->wordWrapMode(), QTextOption::WrapAnywhere);
}

// On X11 without a compositor, a progress dialog that goes must not leave its picture on the
// screen while its caller goes on without events: what the X server shows where the dialog
// was, read back at once, is the window behind it. (It skips itself offscreen; ctest runs it
// under Xvfb.)
TEST_F(Layer, AClosedProgressDialogLeavesTheWindowBehindDrawnOnX11) {
    // Only an X11 display has a server screen to read back.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display";
    const Deadline deadline(30);
    // A green window under the whole screen, so any pixel not green is something else drawn there.
    QWidget behind;
    behind.setAutoFillBackground(true);
    QPalette palette = behind.palette();
    palette.setColor(QPalette::Window, Qt::green);
    behind.setPalette(palette);
    behind.setGeometry(QGuiApplication::primaryScreen()->geometry());
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));

    QRect shown;
    {
        ProgressScope scope("M\xE9g dolgozik\x85");
        QElapsedTimer running;
        running.start();
        // Until the dialog has been up and drawn for a while.
        QElapsedTimer drawn;
        // Stepping for up to 10 s, the loop looks for the visible, exposed dialog and waits until
        // it has been drawn for more than 300 ms.
        while (running.elapsed() < 10'000) {
            scope.Step(1, 2);
            QProgressDialog* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("ProgressDialog") && top->isVisible() &&
                    top->windowHandle() && top->windowHandle()->isExposed())
                    dialog = qobject_cast<QProgressDialog*>(top);
            if (dialog && !drawn.isValid())
                drawn.start();
            if (drawn.isValid() && drawn.elapsed() > 300) {
                shown = dialog->frameGeometry();
                break;
            }
            // Short sleeps keep the loop from spinning between steps.
            QThread::msleep(5);
        }
    }
    // The scope ended at the closing brace, which closes the dialog.
    ASSERT_TRUE(shown.isValid()) << "the dialog did not show";
    // No events from here on: the screen as the server holds it.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int other = 0;
    // Every fourth pixel in each direction is checked against green.
    for (int y = shown.top(); y <= shown.bottom(); y += 4)
        for (int x = shown.left(); x <= shown.right(); x += 4)
            other += screen.pixelColor(x, y) != QColor(Qt::green);
    EXPECT_EQ(other, 0) << "of the dialog's " << shown.width() << " x " << shown.height();
}

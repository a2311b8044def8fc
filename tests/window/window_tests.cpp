// The real main form, offscreen, driven through its controls' object names.

#include "engine/CodePieces.h"
#include "engine/Coders.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TestApplication.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/OpenDialog.h"
#include "vcl/Progress.h"
#include "vcl/QtPresenter.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/MemoLimit.h"
#include "window/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("skalmo_window_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir_ / "config");
        fs::copy_file(fs::path(SKALMO_RUN_DIR) / "TopSecret.jpg", dir_ / "TopSecret.jpg");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_ / "config").string()));
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The program keeps its object to the end of the process; a test ends its run here.
        if (Form1)
            delete Form1->SkalmoObject;
        delete Form1;
        Form1 = nullptr;
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // Start-up as the entry point does it, without entering the loop.
    void Open() {
        Application->CreateForm(Form1);
        Application->GetMainForm()->Show();
        QApplication::setActiveWindow(Form1->Window());
        QApplication::processEvents();
    }

    template <class W = QWidget> W* Find(const char* name) const {
        return Form1->Window()->findChild<W*>(name);
    }
    skalmo& S() const { return *Form1->SkalmoObject; }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void Run(const char* button, bool encode, const AnsiString& input) {
        (encode ? S().EncodeRadio : S().DecodeRadio)->SetChecked(true);
        S().InputMemo->SetText(input);
        Click(button);
    }

    void WriteSettings(const std::string& text) {
        fs::create_directories(dir_ / "config" / "skalmo");
        std::ofstream(dir_ / "config" / "skalmo" / "skalmo.conf") << text;
    }

    // True when the message loop ends by itself within a few seconds.
    static bool LoopEnds() {
        bool timedOut = false;
        QTimer::singleShot(3000, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        return !timedOut;
    }

    ScriptedPresenter presenter;
    fs::path dir_, previous_;
};

TEST_F(Window, OpensWithEveryControlInItsPlace) {
    Open();
    ASSERT_NE(Form1->SkalmoObject, nullptr);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(Form1->Window()->windowTitle(), "Form1");
    EXPECT_EQ(Form1->GetClientWidth(), 805);
    EXPECT_EQ(Form1->GetWidth(), 813);
    const int barHeight = S().MainMenu->Bar()->height();
    EXPECT_EQ(Form1->GetClientHeight(), 431 - barHeight);
    EXPECT_EQ(Form1->Window()->font().pixelSize(), 11);

    const QList<QAction*> commands = S().MainMenu->Bar()->actions();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), "Megnyit");
    EXPECT_EQ(commands[1]->text(), "Kilepes");
    EXPECT_EQ(commands[0]->menu(), nullptr);

    struct Row {
        const char* name;
        QRect geometry;
        const char* caption;
    };
    const Row rows[] = {
        {"Background", QRect(0, 0, 805, 431 - barHeight), nullptr},
        {"InputMemo", QRect(32, 32, 316, 120), nullptr},
        {"OutputMemo", QRect(460, 32, 316, 300), nullptr},
        {"BinaryButton", QRect(60, 160, 75, 25), "bináris"},
        {"ShiftButton", QRect(160, 160, 75, 25), "sifrés"},
        {"KeypadButton", QRect(260, 160, 75, 25), "telo kódolás"},
        {"OperationBox", QRect(123, 200, 150, 70), "művelet"},
        {"EncodeRadio", QRect(125, 220, 113, 17), "kódolás"},
        {"DecodeRadio", QRect(125, 240, 113, 17), "dekódolás"},
        {"SaveButton", QRect(575, 350, 75, 25), "mentés txtbe"},
    };
    // Every control is a child of the client area, in the order made: later ones lie above.
    QList<QWidget*> stacking;
    for (QObject* child : Form1->ClientArea()->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            stacking.push_back(w);
    ASSERT_EQ(stacking.size(), static_cast<qsizetype>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        QWidget* w = stacking[static_cast<qsizetype>(i)];
        EXPECT_EQ(w->objectName(), row.name);
        EXPECT_EQ(w->geometry(), row.geometry) << row.name;
        EXPECT_TRUE(w->isVisible()) << row.name;
        if (!row.caption)
            continue;
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            caption = g->title();
        EXPECT_EQ(caption, Utf8(row.caption)) << row.name;
    }
    EXPECT_TRUE(S().EncodeRadio->GetChecked());
    EXPECT_FALSE(S().DecodeRadio->GetChecked());
    EXPECT_EQ(S().InputMemo->GetText(), "");
    EXPECT_EQ(S().OutputMemo->GetText(), "");
    EXPECT_EQ(S().SaveDialog->DefaultExt, "txt");
    EXPECT_EQ(S().OpenDialog->DefaultExt, "");
}

// The form is drawn in Tahoma, from fonts-wine when fontconfig has none (scripts/deps installs
// it), and every caption fits inside its control with room for the style's padding, in each
// style Qt has here.
TEST_F(Window, TheFormGetsTahomaAndEveryCaptionFitsItsControl) {
    Open();
    const QFontInfo got(Form1->Window()->font());
    EXPECT_EQ(got.family(), "Tahoma") << "is fonts-wine installed (scripts/deps)?";
    EXPECT_EQ(got.pixelSize(), 11);

    const char* names[] = {"BinaryButton", "ShiftButton", "KeypadButton", "SaveButton",
                           "OperationBox", "EncodeRadio", "DecodeRadio"};
    for (const QString& key : QStyleFactory::keys()) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(key));
        for (const char* name : names) {
            QWidget* w = Find(name);
            w->setStyle(style.get());
            const QFontMetrics metrics(w->font());
            // The room the style leaves for the caption, and the caption's width with the
            // margin the style wants around it.
            QRect room;
            int needed = 0;
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                needed = metrics.horizontalAdvance(button->text()) +
                         style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(radio);
                option.text = radio->text();
                room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
                needed = metrics.horizontalAdvance(radio->text());
            } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
                QStyleOptionGroupBox option;
                option.initFrom(box);
                option.text = box->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                option.textAlignment = box->alignment();
                const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxLabel, box);
                room = label.intersected(box->rect());
                needed = metrics.horizontalAdvance(box->title());
            }
            EXPECT_LE(needed, room.width()) << qPrintable(key) << " " << name;
            EXPECT_LE(metrics.height(), room.height()) << qPrintable(key) << " " << name;
            w->setStyle(nullptr);
        }
    }
}

TEST(ApplicationIcon, IsEmbeddedAt32PixelsAmongOthers) {
    EnsureApplication();
    const QIcon icon = ApplicationIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

TEST_F(Window, TabVisitsTheControlsInTheOrderMadeStartingAtTheInputBox) {
    Open();
    EXPECT_EQ(QApplication::focusWidget(), Find("InputMemo"));
    const char* order[] = {"OutputMemo",  "BinaryButton", "ShiftButton", "KeypadButton",
                           "EncodeRadio", "SaveButton",   "InputMemo"};
    for (const char* name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
}

TEST_F(Window, TheRadioButtonsAreOneGroup) {
    Open();
    auto* encode = Find<QRadioButton>("EncodeRadio");
    auto* decode = Find<QRadioButton>("DecodeRadio");
    QTest::mouseClick(decode, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(decode->isChecked());
    EXPECT_FALSE(encode->isChecked());
    QTest::mouseClick(encode, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(encode->isChecked());
    EXPECT_FALSE(decode->isChecked());
}

TEST_F(Window, EachButtonEncodesAndDecodesIntoTheOutputBox) {
    Open();
    struct Case {
        const char* button;
        bool encode;
        std::string input, output;
    };
    const Case cases[] = {
        {"BinaryButton", true, "abc", "011000010110001001100011"},
        {"BinaryButton", true, "\r\n",
         "0000110100001010"}, // a line break reaches the engine as CR LF
        {"BinaryButton", false, "0110000101100010", "ab"},
        {"BinaryButton", false, "011000010000000001100010", "a"}, // the box ends at NUL
        {"BinaryButton", false, "00001101", "\r"},                // a lone CR is kept
        {"ShiftButton", true, "abc", "jek"},                      // the key 9381
        {"ShiftButton", false, "jek", "abc"},
        {"KeypadButton", true, "ab", "0|00|"},
        {"KeypadButton", false, "0|00|", "ab"},
    };
    for (const Case& c : cases) {
        S().OutputMemo->SetText("r\xE9gi");
        Run(c.button, c.encode, c.input);
        EXPECT_EQ(S().OutputMemo->GetText().str(), c.output) << c.button << " " << c.input;
        EXPECT_EQ(S().InputMemo->GetText().str(), c.input);
    }
    // An empty input box empties the output box, without a message.
    for (const char* button : {"BinaryButton", "ShiftButton", "KeypadButton"})
        for (bool encode : {true, false}) {
            S().OutputMemo->SetText("r\xE9gi");
            Run(button, encode, "");
            EXPECT_EQ(S().OutputMemo->GetText(), "") << button << encode;
        }
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(Window, ShiftRoundTripThroughTheBoxes) {
    Open();
    const AnsiString text = "Titkos \xFCzenet: \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p!";
    Run("ShiftButton", true, text);
    Run("ShiftButton", false, S().OutputMemo->GetText());
    EXPECT_EQ(S().OutputMemo->GetText(), text);
}

TEST_F(Window, ARefusalEmptiesTheOutputAfterItsMessage) {
    Open();
    S().OutputMemo->SetText("r\xE9gi");
    bool outputKeptWhileShown = false;
    struct Watching : ScriptedPresenter {
        std::function<void()> onMessage;
        void Message(const AnsiString& title, const AnsiString& text) override {
            ScriptedPresenter::Message(title, text);
            onMessage();
        }
    };
    Watching watching;
    watching.onMessage = [&] { outputKeptWhileShown = S().OutputMemo->GetText() == "r\xE9gi"; };
    Run("BinaryButton", false, "0101");
    ASSERT_EQ(watching.shown.size(), 1u);
    EXPECT_EQ(watching.shown[0].kind, ScriptedPresenter::Shown::Message);
    EXPECT_EQ(watching.shown[0].title, "Window_tests");
    EXPECT_EQ(watching.shown[0].text, "Nem megfelel\xF5 hossz\xFAs\xE1g\xFA input;");
    EXPECT_TRUE(outputKeptWhileShown);
    EXPECT_EQ(S().OutputMemo->GetText(), "");
}

TEST_F(Window, AnExceptionLeavesTheOutputAndShowsTheErrorDisplay) {
    Open();
    S().OutputMemo->SetText("r\xE9gi");
    Run("KeypadButton", false, "|");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, ScriptedPresenter::Shown::Error);
    EXPECT_EQ(presenter.shown[0].title, "Window_tests");
    EXPECT_EQ(presenter.shown[0].text, "Range check error.");
    EXPECT_EQ(S().OutputMemo->GetText(), "r\xE9gi");
    EXPECT_EQ(S().InputMemo->GetText(), "|");
    EXPECT_TRUE(S().DecodeRadio->GetChecked());
}

// A code longer than a box holds is refused with the box's message before it is built, and the
// output box keeps what it had.
TEST_F(Window, ACodeLongerThanABoxIsRefusedBeforeItIsBuilt) {
    Open();
    // The character with the longest keypad group, so that the keypad's text stays small.
    const KeypadCoder& keypad = S().KeypadLoops();
    char longest = 0;
    std::size_t longestGroup = 0;
    for (int c = 0; c < 256; ++c) {
        const char one = static_cast<char>(c);
        if (const std::size_t n = keypad.EncodedLength({&one, 1}); n > longestGroup) {
            longest = one;
            longestGroup = n;
        }
    }
    // Just past the limit, and past where the binary code's length would overflow a text's
    // ("Out of memory." where the code was built first).
    const struct {
        const char* button;
        char character;
        std::size_t length;
    } cases[] = {
        {"BinaryButton", 'a', memo::MaxLength / 8 + 1},
        {"BinaryButton", 'a', (std::size_t{1} << 28) + 1},
        {"KeypadButton", longest, memo::MaxLength / longestGroup + 1},
    };
    for (const auto& c : cases) {
        presenter.shown.clear();
        S().OutputMemo->SetText("r\xE9gi");
        Run(c.button, true, AnsiString(std::string(c.length, c.character)));
        ASSERT_EQ(presenter.shown.size(), 1u) << c.button;
        EXPECT_EQ(presenter.shown[0].kind, ScriptedPresenter::Shown::Error);
        EXPECT_EQ(presenter.shown[0].text, AnsiString(memo::TooLongMessage)) << c.button;
        EXPECT_EQ(S().OutputMemo->GetText(), "r\xE9gi");
    }
}

// Records every step of every progress scope; told to, it stops one as "Mégse" does.
struct StepRecorder : ProgressScope::Watcher {
    struct Told {
        std::string caption;
        std::uint64_t done, total;
    };
    bool Stepped(const AnsiString& caption, std::uint64_t done, std::uint64_t total) override {
        told.push_back({std::string(caption.view()), done, total});
        return told.size() != stopAt;
    }
    std::vector<Told> told;
    std::size_t stopAt = 0; // the step that stops, counted from 1; 0: none
    ProgressScope::Watcher* previous = ProgressScope::Watch(this);
    ~StepRecorder() override { ProgressScope::Watch(previous); }
};

// A code of several pieces tells its progress piece by piece under the caption of its
// direction, and gives the bytes, messages and errors of the whole-text members. The pieces
// end inside keypad groups and, with a key of five digits, inside the key's period.
TEST_F(Window, ACodeOfSeveralPiecesTellsItsProgressAndGivesTheWholeTextResult) {
    Open();
    WriteSettings("[General]\nShiftKey=93817\n");
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> pick(1, S().ShiftAlphabet.Length());
    std::string bytes(3 * PieceRun::kPiece + 5, '\0');
    for (char& c : bytes)
        c = S().ShiftAlphabet[pick(rng)];
    const AnsiString text(bytes);
    const AnsiString binary = S().BinaryEncode(text.SubString(1, 400'000));
    AnsiString badDigit = binary;
    badDigit.data()[binary.Length() - 2] = '2';
    const AnsiString keypad = S().KeypadEncode(text.SubString(1, 600'000));
    const AnsiString badGroup = keypad + "x|" + keypad;
    const AnsiString key = "93817";
    const std::string encoding = "K\xF3"
                                 "dol\xE1s\x85",
                      decoding = "Dek\xF3"
                                 "dol\xE1s\x85";

    struct Case {
        const char* button;
        bool encode;
        AnsiString input;
        std::optional<AnsiString> output; // nullopt: the box keeps what it had
        std::string shown;                // the message or error shown, if any
        std::size_t passes = 1;           // how often the input is read
    };
    const std::string range = "Range check error.";
    const Case cases[] = {
        {"BinaryButton", true, text, S().BinaryEncode(text), ""},
        {"BinaryButton", false, binary, text.SubString(1, 400'000), ""},
        {"BinaryButton", false, badDigit, AnsiString(),
         "Nem megfelel\xF5 karaktert tartalmaz (0 \xE9s 1 t\xF5l elt\xE9r\xF5t)"},
        {"ShiftButton", true, text, S().ShiftText(key, text, 'o'), ""},
        {"ShiftButton", false, text, S().ShiftText(key, text, 'v'), ""},
        {"KeypadButton", true, text, S().KeypadEncode(text), "", 2},
        {"KeypadButton", false, keypad, text.SubString(1, 600'000), ""},
        {"KeypadButton", false, badGroup, std::nullopt, "'x' is not a valid integer value."},
        {"KeypadButton", false, keypad + "|", std::nullopt, range},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.button) + (c.encode ? " encode " : " decode ") +
                                 std::to_string(c.input.Length());
        StepRecorder recorder;
        S().OutputMemo->SetText("r\xE9gi");
        Run(c.button, c.encode, c.input);
        EXPECT_TRUE(S().OutputMemo->GetText() == c.output.value_or("r\xE9gi")) << name;
        EXPECT_EQ(presenter.Take(), c.shown.empty() ? Texts{} : Texts{c.shown}) << name;

        // Every piece told, under its caption, up to the whole when the code ran to its end.
        const std::uint64_t total = c.passes * c.input.view().size();
        ASSERT_FALSE(recorder.told.empty()) << name;
        std::uint64_t done = 0;
        for (const StepRecorder::Told& told : recorder.told) {
            EXPECT_EQ(told.caption, c.encode ? encoding : decoding) << name;
            EXPECT_EQ(told.total, total) << name;
            EXPECT_GT(told.done, done) << name;
            done = told.done;
        }
        if (c.output) {
            EXPECT_EQ(done, total) << name;
            const std::size_t pieces =
                (c.input.view().size() + PieceRun::kPiece - 1) / PieceRun::kPiece;
            EXPECT_EQ(recorder.told.size(), c.passes * pieces) << name;
        }
    }
}

// "Mégse" during a code leaves the output box as it was, with no message, whatever the code
// would have shown at its end.
TEST_F(Window, AStoppedCodeLeavesTheOutputBoxAsItWas) {
    Open();
    const AnsiString text(std::string(3 * PieceRun::kPiece, 'a'));
    AnsiString bad = S().BinaryEncode(text.SubString(1, 400'000));
    bad.data()[bad.Length() - 1] = '2'; // refused only once the last piece is read
    const struct {
        const char* button;
        bool encode;
        AnsiString input;
    } cases[] = {
        {"BinaryButton", true, text},
        {"BinaryButton", false, bad},
        {"ShiftButton", true, text},
        {"ShiftButton", false, text},
        {"KeypadButton", true, text},
        {"KeypadButton", false, AnsiString(std::string(3 * PieceRun::kPiece, '0') + "|")},
    };
    for (const auto& c : cases) {
        StepRecorder recorder;
        recorder.stopAt = 2;
        S().OutputMemo->SetText("r\xE9gi");
        Run(c.button, c.encode, c.input);
        EXPECT_EQ(recorder.told.size(), 2u) << c.button << c.encode;
        EXPECT_EQ(S().OutputMemo->GetText(), "r\xE9gi") << c.button << c.encode;
        EXPECT_EQ(presenter.Take(), Texts{}) << c.button << c.encode;
    }
}

TEST_F(Window, TheShiftKeyIsReadAfreshAndAnInvalidOneChangesNothing) {
    Open();
    WriteSettings("[General]\nShiftKey=1\n");
    Run("ShiftButton", true, "abc");
    EXPECT_EQ(S().OutputMemo->GetText(), "bcd");
    WriteSettings("[General]\nShiftKey=12x\n");
    Run("ShiftButton", true, "xyz");
    EXPECT_EQ(S().OutputMemo->GetText(), "bcd");
    const auto texts = presenter.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("ShiftKey"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("12x"), std::string::npos) << texts[0];
}

TEST_F(Window, FileCommandsShowTheirDialogs) {
    Open();
    presenter.Answer(std::nullopt);
    presenter.Answer(std::nullopt);
    S().OpenItem->Action()->trigger();
    Click("SaveButton");
    ASSERT_EQ(presenter.requests.size(), 2u);
    EXPECT_EQ(presenter.requests[0].DefaultExt, "");
    EXPECT_EQ(presenter.requests[1].DefaultExt, "txt");
}

// Enter and the keypad's Enter press a focused button, as Space does; Ctrl+O and Ctrl+S run
// the file commands from anywhere in the window, and no caption changes for it.
TEST_F(Window, KeyboardPressesButtonsAndRunsTheFileCommands) {
    Open();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        S().InputMemo->SetText("A");
        S().OutputMemo->SetText("");
        auto* button = Find<QPushButton>("BinaryButton");
        button->setFocus();
        QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(S().OutputMemo->GetText().str(), "01000001") << key;
    }

    presenter.Answer(std::nullopt);
    presenter.Answer(std::nullopt);
    Find("InputMemo")->setFocus();
    QTest::keyClick(Find("InputMemo"), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(Find("InputMemo"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(presenter.requests.size(), 2u);
    EXPECT_EQ(presenter.requests[0].DefaultExt, "");
    EXPECT_EQ(presenter.requests[1].DefaultExt, "txt");
    EXPECT_EQ(S().InputMemo->GetText(), AnsiString("A")); // no letter typed
    EXPECT_EQ(S().OpenItem->GetCaption(), AnsiString("Megnyit"));
    EXPECT_EQ(S().SaveButton->GetCaption(), AnsiString("ment\xE9s txtbe"));
}

// The menu bar from the keyboard: F10 or a lone Alt reach its first command, Left and Right
// move round it, Escape goes back to the control that had the focus, Enter chooses.
TEST_F(Window, F10AndAltReachTheMenuBarAndEnterChoosesACommand) {
    Open();
    QMenuBar* bar = S().MainMenu->Bar();
    QWidget* input = Find("InputMemo");
    QAction* megnyit = S().OpenItem->Action();
    QAction* kilepes = S().ExitItem->Action();
    const auto press = [](QWidget* to, Qt::Key key) { QTest::keyClick(to, key); };
    const auto lonelyAlt = [](QWidget* to) {
        QTest::keyPress(to, Qt::Key_Alt);
        QTest::keyRelease(to, Qt::Key_Alt, Qt::AltModifier);
    };

    press(input, Qt::Key_F10);
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), megnyit);
    for (QAction* next : {kilepes, megnyit, kilepes}) { // round the ends
        press(bar, Qt::Key_Right);
        EXPECT_EQ(bar->activeAction(), next);
    }
    press(bar, Qt::Key_Left);
    EXPECT_EQ(bar->activeAction(), megnyit);
    press(bar, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(bar->activeAction(), nullptr);

    lonelyAlt(input);
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), megnyit);
    lonelyAlt(bar); // Alt again goes back too
    EXPECT_EQ(QApplication::focusWidget(), input);

    // Alt held for another key is no visit to the menu.
    QTest::keyPress(input, Qt::Key_Alt);
    QTest::keyClick(input, Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(input, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(bar->activeAction(), nullptr);
    // Nor is Alt+Tab to another window and back, which the window sees as Alt alone.
    QTest::keyPress(input, Qt::Key_Alt);
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(Form1->Window());
    QTest::keyRelease(input, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(bar->activeAction(), nullptr);

    // Enter on "Megnyit" opens its dialog (answered with a cancel) and gives the focus back.
    presenter.Answer(std::nullopt);
    press(input, Qt::Key_F10);
    press(bar, Qt::Key_Return);
    EXPECT_EQ(presenter.requests.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), input);

    // Enter on "Kilepes" ends the run; the captions are as they were.
    press(input, Qt::Key_F10);
    press(bar, Qt::Key_Right);
    press(bar, Qt::Key_Return);
    EXPECT_TRUE(LoopEnds());
    EXPECT_EQ(megnyit->text(), "Megnyit");
    EXPECT_EQ(kilepes->text(), "Kilepes");
}

// Files named on the command line are appended once the loop runs, one after the other, with
// the bytes and messages of "Megnyit"; its dialog then starts at the last of them.
TEST_F(Window, FilesNamedAtStartAreAppendedAsMegnyitWould) {
    std::ofstream(dir_ / "a.txt", std::ios::binary) << "x\r\ny\x1Az";
    Open();
    S().InputMemo->SetText("in");
    OpenOnStart({"a.txt", "missing.txt", (dir_ / "a.txt").string()});
    EXPECT_EQ(S().InputMemo->GetText().str(), "in"); // not before the loop runs
    QApplication::processEvents();
    EXPECT_EQ(S().InputMemo->GetText().str(), "inx\nyx\ny");
    EXPECT_EQ(presenter.Take(), std::vector<std::string>{"Nem siker\xFClt a fil\xE9t megnyitni"});
    EXPECT_EQ(S().OpenDialog->FileName.str(), (dir_ / "a.txt").string());
    EXPECT_EQ(presenter.requests.size(), 0u);
}

TEST_F(Window, WithoutAGoodPictureOnlyTheMenuBarIsLeft) {
    struct Case {
        std::optional<std::string> picture; // nullopt: no file at all
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "Cannot open file \"" + (dir_ / "TopSecret.jpg").string() +
                           "\". No such file or directory."},
        {"Ez nem k\xE9p.\n", "JPEG error #53."},
    };
    for (const Case& c : cases) {
        fs::remove("TopSecret.jpg");
        if (c.picture)
            std::ofstream("TopSecret.jpg", std::ios::binary) << *c.picture;
        Open();
        EXPECT_EQ(Form1->SkalmoObject, nullptr);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, ScriptedPresenter::Shown::Error);
        EXPECT_EQ(presenter.shown[0].text.str(), c.message);
        presenter.shown.clear();
        EXPECT_TRUE(Form1->GetVisible());
        EXPECT_TRUE(Form1->ClientArea()->children().isEmpty());
        auto* bar = Form1->Window()->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->actions().size(), 2);
        // "Megnyit" does nothing now: no dialog (none is queued), no message.
        bar->actions()[0]->trigger();
        EXPECT_TRUE(presenter.requests.empty());
        EXPECT_TRUE(presenter.shown.empty());
        delete Form1;
        Form1 = nullptr;
    }
}

TEST_F(Window, KilepesEndsTheLoop) {
    fs::remove("TopSecret.jpg"); // also after a failed start
    Open();
    presenter.shown.clear();
    Form1->Window()->findChild<QMenuBar*>()->actions()[1]->trigger();
    EXPECT_TRUE(LoopEnds());
}

TEST_F(Window, TheCloseBoxEndsTheLoop) {
    Open();
    Form1->Window()->close();
    EXPECT_TRUE(LoopEnds());
}

TEST_F(Window, ARealMessageBoxIsClosedByItsOkButton) {
    Open();
    QtPresenter real;
    const ScopedPresenter installed(&real);
    QString title, text;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    closer.start(20);
    S().OutputMemo->SetText("r\xE9gi");
    Run("BinaryButton", false, "0101");
    EXPECT_EQ(title, "Window_tests");
    EXPECT_EQ(text, Utf8("Nem megfelelő hosszúságú input;"));
    EXPECT_EQ(S().OutputMemo->GetText(), "");
}

} // namespace

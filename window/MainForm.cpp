#include "window/MainForm.h"

#include "config/ShiftKeySetting.h"
#include "engine/CodePieces.h"
#include "files/FileCommands.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/OpenDialog.h"
#include "vcl/Progress.h"
#include "vcl/QtText.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/MemoLimit.h"
#include "vcl/core/SysUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// The form's description.
constexpr const char* kCaption = "Form1";
constexpr int kClientWidth = 805;
constexpr int kClientHeight = 431;
constexpr const char* kFontName = "Tahoma";
constexpr int kFontPixels = 11;

void EndRun(TObject*) {
    Application->Terminate();
}

template <class T> T* Named(T* component, const char* name) {
    component->SetName(name);
    return component;
}

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    SetCaption(kCaption);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    SetFont(kFontName, kFontPixels);
    OnShow = BindEvent(this, &TForm1::FormShow);
}

void TForm1::FormShow(TObject*) {
    SkalmoObject = new skalmo(Form1);
}

void OpenOnStart(const std::vector<AnsiString>& files) {
    std::vector<AnsiString> paths;
    for (const AnsiString& file : files) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(file.str(), error);
        paths.emplace_back(error ? file.str() : full.string());
    }
    if (paths.empty() || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [paths] {
            // The window is drawn before anything is read: a file that keeps it waiting (a
            // FIFO with a slow writer) then does so in front of a window, not instead of one.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            RunGuarded([&] {
                if (Form1 && Form1->SkalmoObject)
                    LoadFiles(*Form1->SkalmoObject, paths);
            });
        },
        Qt::QueuedConnection);
}

QIcon ApplicationIcon() {
    // Every size the build embedded (assets/icon/sizes): :/skalmo/hicolor/<N>x<N>/apps/skalmo.png
    QIcon icon;
    for (QDirIterator it(QStringLiteral(":/skalmo/hicolor"), QDir::Dirs | QDir::NoDotAndDotDot);
         it.hasNext();) {
        it.next();
        const int size = it.fileName().section(QLatin1Char('x'), 0, 0).toInt();
        icon.addFile(it.filePath() + QStringLiteral("/apps/skalmo.png"), QSize(size, size));
    }
    return icon;
}

skalmo::skalmo(TForm* Form) : skalmo() {
    try {
        OpenDialog = Named(new TOpenDialog(Form), "OpenDialog");
        SaveDialog = Named(new TOpenDialog(Form), "SaveDialog");
        SaveDialog->DefaultExt = "txt";

        // Owned by a form without a menu bar, the menu becomes its bar: the client area
        // loses the bar's height, the outer size stays.
        MainMenu = Named(new TMainMenu(Form), "MainMenu");
        OpenItem = Named(new TMenuItem(MainMenu), "OpenItem");
        OpenItem->SetCaption("Megnyit");
        OpenItem->OnClick = BindEvent(this, &skalmo::OpenItemClick);
        ExitItem = Named(new TMenuItem(MainMenu), "ExitItem");
        ExitItem->SetCaption("Kilepes");
        ExitItem->OnClick = BindEvent(this, &skalmo::ExitItemClick);
        MainMenu->Items->Add(OpenItem);
        MainMenu->Items->Add(ExitItem);

        // A picture that cannot be loaded ends the building here, with the image control
        // owned by the form but without a parent.
        Background = Named(new TImage(Form), "Background");
        Background->Picture->LoadFromFile("TopSecret.jpg");
        Background->SetWidth(Form->GetClientWidth());
        Background->SetHeight(Form->GetClientHeight());
        Background->SetParent(Form);
        Background->SetTop(0);
        Background->SetLeft(0);

        // Both boxes are half the outer width less 90 wide, read as each is sized.
        InputMemo = Named(new TMemo(Form), "InputMemo");
        InputMemo->SetParent(Form);
        InputMemo->SetTop(32);
        InputMemo->SetLeft(32);
        InputMemo->SetWidth(Form->GetWidth() / 2 - 90);
        InputMemo->SetHeight(120);
        // What a screen reader calls the box; nothing on screen shows it.
        InputMemo->Widget()->setAccessibleName(ToQString(Cp1250("bemenet")));

        OutputMemo = Named(new TMemo(Form), "OutputMemo");
        OutputMemo->SetParent(Form);
        OutputMemo->SetTop(32);
        OutputMemo->SetLeft(460);
        OutputMemo->SetWidth(Form->GetWidth() / 2 - 90);
        OutputMemo->SetHeight(300);
        OutputMemo->Widget()->setAccessibleName(ToQString(Cp1250("eredmény")));

        BinaryButton = Named(new TButton(Form), "BinaryButton");
        BinaryButton->SetParent(Form);
        BinaryButton->SetTop(160);
        BinaryButton->SetLeft(60);
        BinaryButton->SetCaption(Cp1250("bináris"));

        ShiftButton = Named(new TButton(Form), "ShiftButton");
        ShiftButton->SetParent(Form);
        ShiftButton->SetTop(160);
        ShiftButton->SetLeft(160);
        ShiftButton->SetCaption(Cp1250("sifrés"));

        KeypadButton = Named(new TButton(Form), "KeypadButton");
        KeypadButton->SetParent(Form);
        KeypadButton->SetTop(160);
        KeypadButton->SetLeft(260);
        KeypadButton->SetCaption(Cp1250("telo kódolás"));

        OperationBox = Named(new TGroupBox(Form), "OperationBox");
        OperationBox->SetParent(Form);
        OperationBox->SetTop(200);
        OperationBox->SetLeft(123);
        OperationBox->SetWidth(150);
        OperationBox->SetHeight(70);
        OperationBox->SetCaption(Cp1250("művelet"));

        // Children of the form, not of the box: they lie above it and form one group.
        EncodeRadio = Named(new TRadioButton(Form), "EncodeRadio");
        EncodeRadio->SetParent(Form);
        EncodeRadio->SetTop(220);
        EncodeRadio->SetLeft(125);
        EncodeRadio->SetCaption(Cp1250("kódolás"));
        EncodeRadio->SetChecked(true);

        DecodeRadio = Named(new TRadioButton(Form), "DecodeRadio");
        DecodeRadio->SetParent(Form);
        DecodeRadio->SetTop(240);
        DecodeRadio->SetLeft(125);
        DecodeRadio->SetCaption(Cp1250("dekódolás"));

        SaveButton = Named(new TButton(Form), "SaveButton");
        SaveButton->SetParent(Form);
        SaveButton->SetTop(350);
        SaveButton->SetLeft(575);
        SaveButton->SetCaption(Cp1250("mentés txtbe"));

        SaveButton->OnClick = BindEvent(this, &skalmo::SaveButtonClick);
        BinaryButton->OnClick = BindEvent(this, &skalmo::BinaryButtonClick);
        ShiftButton->OnClick = BindEvent(this, &skalmo::ShiftButtonClick);
        KeypadButton->OnClick = BindEvent(this, &skalmo::KeypadButtonClick);

        // Ctrl+O "Megnyit", Ctrl+S "mentés txtbe"; the captions stay as they are.
        OpenItem->Action()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), Form->Window());
        TButton* saveButton = SaveButton;
        QObject::connect(save, &QShortcut::activated, saveButton->Widget(),
                         [saveButton] { saveButton->Click(); });
    } catch (...) {
        // This object's storage goes when the exception leaves: the menu commands that
        // stay on the form must not reach it. "Kilepes" still ends the run.
        if (OpenItem)
            OpenItem->OnClick = nullptr;
        if (ExitItem)
            ExitItem->OnClick = EndRun;
        throw;
    }
}

namespace {

// A code's result is held against what a box holds before it is built: the binary code of a
// text near the limit would otherwise take eight times its size first, and run out of memory
// instead of being refused with the box's message.
void RequireRoomFor(std::size_t length) {
    if (length > memo::MaxLength)
        throw Exception(memo::TooLongMessage);
}

// A code runs in pieces under a progress scope, which shows itself when the code takes long
// and lets the window draw itself meanwhile. Its "Mégse" stops the code before the output box
// changes: the result is built aside and set only when whole.
AnsiString StepCaption(bool encode) {
    if (encode)
        return Cp1250("Kódolás…");
    return Cp1250("Dekódolás…");
}

PieceRun::Between Shown(ProgressScope& scope) {
    return [&scope](std::uint64_t done, std::uint64_t total) { return scope.Step(done, total); };
}

} // namespace

void skalmo::BinaryButtonClick(TObject*) {
    const bool encode = EncodeRadio->GetChecked();
    const AnsiString text = InputMemo->GetText();
    if (encode)
        RequireRoomFor(text.view().size() * 8);
    BinaryVerdict verdict = BinaryVerdict::Ok;
    std::optional<AnsiString> result;
    {
        // Gone before a message shows or the box is set.
        ProgressScope progress(StepCaption(encode));
        PieceRun run(text.view().size(), Shown(progress));
        result = encode ? run.BinaryEncode(text) : run.BinaryDecode(text, verdict);
    }
    if (!result)
        return; // stopped: the output box stays as it was
    if (verdict != BinaryVerdict::Ok)
        ShowMessage(BinaryVerdictMessage(verdict));
    OutputMemo->SetText(std::move(*result));
}

void skalmo::ShiftButtonClick(TObject*) {
    const bool encode = EncodeRadio->GetChecked();
    AnsiString text = InputMemo->GetText();
    const ShiftKeySetting setting = ReadShiftKey();
    if (!setting.ok) {
        ShowMessage(setting.message);
        return;
    }
    std::optional<AnsiString> result;
    {
        ProgressScope progress(StepCaption(encode));
        PieceRun run(text.view().size(), Shown(progress));
        result = run.Shift(*this, setting.key.view(), std::move(text), encode ? 'o' : 'v');
    }
    if (!result)
        return;
    OutputMemo->SetText(std::move(*result));
}

void skalmo::KeypadButtonClick(TObject*) {
    const bool encode = EncodeRadio->GetChecked();
    AnsiString text = InputMemo->GetText();
    std::optional<AnsiString> result;
    {
        ProgressScope progress(StepCaption(encode));
        // Encoding reads the text twice: for the code's length, which must fit a box before
        // anything is built, and to write the code.
        PieceRun run((encode ? 2 : 1) * std::uint64_t{text.view().size()}, Shown(progress));
        if (!encode) {
            result = run.KeypadDecode(*this, std::move(text));
        } else if (const std::optional<std::size_t> length = run.KeypadLength(*this, text.view())) {
            RequireRoomFor(*length);
            result = run.KeypadEncode(*this, text.view(), *length);
        }
    }
    if (!result)
        return;
    OutputMemo->SetText(std::move(*result));
}

void skalmo::ExitItemClick(TObject* Sender) {
    EndRun(Sender);
}

#include "vcl/Forms.h"

#include "vcl/Menus.h"
#include "vcl/QtText.h"
#include "vcl/core/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMetaObject>
#include <QShowEvent>
#include <QTranslator>
#include <QWidget>

#include <filesystem>
#include <system_error>

namespace {

TApplication applicationInstance;

AnsiString ExecutablePath() {
    if (QCoreApplication::instance())
        return AnsiString(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    std::error_code error;
    return AnsiString(std::filesystem::read_symlink("/proc/self/exe", error).string());
}

} // namespace

TApplication* Application = &applicationInstance;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

namespace {

// The program speaks Hungarian whatever the locale: so do Qt's own texts (the file dialog,
// its buttons, the text boxes' context menus), from Qt's translation when it is installed.
void SpeakHungarian() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator*>(QStringLiteral("QtHungarian")))
        return;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("QtHungarian"));
    if (translator->load(QStringLiteral("qtbase_hu"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void TApplication::Initialize() {
    SetApplicationTitle(TitleFromExecutable(ExecutablePath()));
    SpeakHungarian();
    // The main form's close ends the run (Terminate), not the last window closing: an error
    // box closed before the main window shows must not end the loop.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
}

const AnsiString& TApplication::GetTitle() const {
    if (ApplicationTitle().IsEmpty())
        SetApplicationTitle(TitleFromExecutable(ExecutablePath()));
    return ApplicationTitle();
}

void TApplication::Run() {
    if (mainForm_)
        mainForm_->Show();
    if (!terminated_ && QCoreApplication::instance())
        QCoreApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    // Posted, so that the message in hand runs to its end first.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::ShowException(const Exception* E) {
    if (!E || dynamic_cast<const EAbort*>(E))
        return;
    CurrentPresenter().Error(GetTitle(), ExceptionDisplayText(E->Message));
}

// The form's window: the menu bar on top, the client area below it.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(TForm* form) : form_(form) {}

    void Place() {
        const int barHeight = MenuHeight();
        if (bar_)
            bar_->setGeometry(0, 0, width(), barHeight);
        client_->setGeometry(0, barHeight, width(), height() - barHeight);
    }
    int MenuHeight() const {
        if (!bar_)
            return 0;
        return bar_->hasHeightForWidth() ? bar_->heightForWidth(width())
                                         : bar_->sizeHint().height();
    }

    TForm* form_;
    QWidget* client_ = nullptr;
    QMenuBar* bar_ = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Place();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Restoring a minimised window is spontaneous: only hidden-to-shown counts.
        if (!event->spontaneous())
            form_->HandleShow();
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        form_->HandleClose();
    }
};

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), window_(new FormWindow(this)) {
    client_ = new QWidget(window_);
    client_->setObjectName("ClientArea");
    window_->client_ = client_;
    client_->setAutoFillBackground(true);
    // The background is the colour of button faces.
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window_->setPalette(palette);
    window_->Place();
}

TForm::~TForm() {
    // The controls first, while the widgets they wrap still stand.
    DestroyComponents();
    if (Application->mainForm_ == this)
        Application->mainForm_ = nullptr;
    delete window_;
}

AnsiString TForm::GetCaption() const {
    return FromQString(window_->windowTitle());
}
void TForm::SetCaption(const AnsiString& caption) {
    window_->setWindowTitle(ToQString(caption));
}

int TForm::GetClientWidth() const {
    return window_->width();
}
void TForm::SetClientWidth(int width) {
    window_->resize(width, window_->height());
    window_->Place();
}
int TForm::GetClientHeight() const {
    return window_->height() - window_->MenuHeight();
}
void TForm::SetClientHeight(int height) {
    window_->resize(window_->width(), height + window_->MenuHeight());
    window_->Place();
}

namespace {

// Fonts that a form names and that Debian ships, with their own metrics, in a folder that
// fontconfig does not search: Wine's Tahoma (fonts-wine). Without the files the form gets the
// nearest font that fontconfig has.
struct OwnFolderFont {
    const char* family;
    const char* files[2];
};
constexpr OwnFolderFont kOwnFolderFonts[] = {
    {"Tahoma", {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}},
};

void ProvideFamily(const QString& family) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QFontDatabase::hasFamily(family))
        return;
    for (const OwnFolderFont& known : kOwnFolderFonts) {
        if (family.compare(QLatin1String(known.family), Qt::CaseInsensitive) != 0)
            continue;
        for (const char* file : known.files)
            if (QFile::exists(QLatin1String(file)))
                QFontDatabase::addApplicationFont(QLatin1String(file));
    }
}

} // namespace

void TForm::SetFont(const AnsiString& family, int pixels) {
    ProvideFamily(ToQString(family));
    QFont font(ToQString(family));
    font.setPixelSize(pixels);
    window_->setFont(font);
    window_->Place();
}

void TForm::Show() {
    window_->show();
}
bool TForm::GetVisible() const {
    return window_->isVisible();
}

QWidget* TForm::Window() const {
    return window_;
}
QWidget* TForm::ClientArea() const {
    return client_;
}

void TForm::AttachMenu(TMainMenu* menu) {
    menu_ = menu;
    window_->bar_ = menu->Bar();
    window_->bar_->setParent(window_);
    window_->bar_->show();
    window_->Place();
}

void TForm::DetachMenu(TMainMenu* menu) {
    if (menu_ != menu)
        return;
    menu_ = nullptr;
    window_->bar_ = nullptr;
    window_->Place();
}

void TForm::MenuChanged() {
    window_->Place();
}

void TForm::HandleShow() {
    FireEvent(OnShow, this);
}

void TForm::HandleClose() {
    if (Application->GetMainForm() == this)
        Application->Terminate();
}

#include "vcl/QtPresenter.h"

#include "vcl/QtText.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>

namespace {

// A dialog opened from inside a command shows the normal cursor, not the command's busy one.
class NormalCursor {
public:
    NormalCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~NormalCursor() { QGuiApplication::restoreOverrideCursor(); }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

void ShowBox(QMessageBox::Icon icon, const AnsiString& title, const AnsiString& text) {
    // No parent: the box is application modal and centred on the screen.
    QMessageBox box(icon, ToQString(title), ToQString(text), QMessageBox::Ok);
    box.setObjectName(icon == QMessageBox::NoIcon ? "MessageBox" : "ErrorBox");
    box.setTextFormat(Qt::PlainText);
    const NormalCursor cursor;
    box.exec();
}

QString NativeName(const AnsiString& name) {
    return QFile::decodeName(QByteArray(name.data(), name.Length()));
}

} // namespace

QtPresenter::QtPresenter() {
    // The program keeps no state between runs, and the dialog's history would tell which
    // folders its secret texts came from. The program itself stores no settings with
    // QSettings; Qt's own user settings go to a folder that cannot exist, so they are never
    // written, and none of an earlier run (or another program) is read.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void QtPresenter::Message(const AnsiString& title, const AnsiString& text) {
    ShowBox(QMessageBox::NoIcon, title, text);
}

void QtPresenter::Error(const AnsiString& title, const AnsiString& text) {
    ShowBox(QMessageBox::Critical, title, text);
}

bool QtPresenter::ChooseFile(const FileDialogRequest& request, AnsiString& fileName) {
    // An open dialog that takes any name, also one of a file that does not exist yet.
    QFileDialog dialog;
    dialog.setObjectName("FileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.DefaultExt.IsEmpty())
        dialog.setDefaultSuffix(ToQString(request.DefaultExt));
    // The dialog's last file in its folder; else the folder of the last file chosen in this
    // run; else the home folder (the working folder is where the picture is, often not
    // writable).
    if (!request.FileName.IsEmpty())
        dialog.selectFile(NativeName(request.FileName));
    else
        dialog.setDirectory(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().first();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    fileName = AnsiString(QFile::encodeName(chosen).toStdString());
    return true;
}

#include "QtPresenter.h"

#include "QtText.h"

#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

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

} // namespace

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
    if (!request.FileName.IsEmpty())
        dialog.selectFile(
            QFile::decodeName(QByteArray(request.FileName.data(), request.FileName.Length())));
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = AnsiString(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    return true;
}

// The entry point: the application object, the main form, the message loop.

#include "vcl/Forms.h"
#include "vcl/QtPresenter.h"
#include "window/MainForm.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
    // A save past the file size limit (a quota, `ulimit -f`) is a failed save that the window
    // reports, not the end of the window with both boxes.
    std::signal(SIGXFSZ, SIG_IGN);
    // Takes Qt's own options out of argv; what is left are files to open.
    QApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    // Task bars and docks match the window to its desktop entry, skalmo.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("skalmo"));
    QtPresenter presenter;
    const ScopedPresenter installed(&presenter);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        OpenOnStart(std::vector<AnsiString>(argv + 1, argv + argc));
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(&E);
    } catch (...) {
        const Exception E("");
        Application->ShowException(&E);
    }
    // The forms go while Qt still stands.
    Application->DestroyComponents();
    return 0;
}

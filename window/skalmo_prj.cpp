// The entry point: the application object, the main form, the message loop.

#include "Forms.h"
#include "QtPresenter.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    QtPresenter presenter;
    SetPresenter(&presenter);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(&E);
    } catch (...) {
        const Exception E("");
        Application->ShowException(&E);
    }
    // The forms go while Qt still stands.
    Application->DestroyComponents();
    SetPresenter(nullptr);
    return 0;
}

#pragma once
// The one QApplication of a GUI test process, and the component layer's application object
// prepared on it, made on first use.

#include "vcl/Forms.h"

#include <QApplication>

inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "skalmo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    Application->Initialize();
}

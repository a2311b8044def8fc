#pragma once
// Drives the real file dialog from inside its exec(): `act` runs once, as soon as a file
// dialog is the active modal window. The polling timer dies with `context`, so none outlives
// the test.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

inline void WhenFileDialogOpens(QObject& context, std::function<void(QFileDialog&)> act) {
    auto* timer = new QTimer(&context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        act(*dialog);
    });
    timer->start(20);
}

// Types `name` into the dialog's name field and presses Return, as a user does.
inline void TypeFileName(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
        ADD_FAILURE() << "the file dialog has no name field";
        dialog.reject();
        return;
    }
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

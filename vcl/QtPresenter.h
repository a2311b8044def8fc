#pragma once
// The presenter of the window: real Qt message boxes and a non-native file dialog.

#include "vcl/core/Dialogs.h"

#include <QString>

class QtPresenter final : public Presenter {
public:
    // Qt's file dialog keeps its history and last folder in the user's QtProject.conf and
    // offers earlier runs' folders from there: from now on it keeps them nowhere.
    QtPresenter();

    void Message(const AnsiString& title, const AnsiString& text) override;
    void Error(const AnsiString& title, const AnsiString& text) override;
    bool ChooseFile(const FileDialogRequest& request, AnsiString& fileName) override;

private:
    QString lastFolder_; // the folder of the last file chosen in this run
};

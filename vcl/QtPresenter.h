#pragma once
// The presenter of the window: real Qt message boxes and a non-native file dialog.

#include "Dialogs.h"

class QtPresenter final : public Presenter {
public:
    void Message(const AnsiString& title, const AnsiString& text) override;
    void Error(const AnsiString& title, const AnsiString& text) override;
    bool ChooseFile(const FileDialogRequest& request, AnsiString& fileName) override;
};

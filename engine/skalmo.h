#pragma once
// The program's one object: the cipher state and the three codes (engine/), the controls it
// builds on the main form and the commands (window/), and the file commands (files/).
// Only forward declarations of the components, so the engine compiles without Qt.

#include "engine/Coders.h"
#include "vcl/core/AnsiString.h"

#include <cstdint>
#include <cstdio>

class TObject;
class TForm;
class TMainMenu;
class TMenuItem;
class TOpenDialog;
class TMemo;
class TImage;
class TButton;
class TGroupBox;
class TRadioButton;

class skalmo {
public:
    TMainMenu* MainMenu = nullptr;
    TMenuItem* OpenItem = nullptr;
    TMenuItem* ExitItem = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TOpenDialog* SaveDialog = nullptr;
    TMemo* InputMemo = nullptr;
    TMemo* OutputMemo = nullptr;
    std::FILE* CurrentFile = nullptr;
    AnsiString ShiftAlphabet;
    AnsiString KeypadAlphabet;
    std::int32_t KeypadGroupWidth = 0;
    TImage* Background = nullptr;
    TButton* BinaryButton = nullptr;
    TButton* ShiftButton = nullptr;
    TButton* KeypadButton = nullptr;
    TGroupBox* OperationBox = nullptr;
    TRadioButton* EncodeRadio = nullptr;
    TRadioButton* DecodeRadio = nullptr;
    TButton* SaveButton = nullptr;

    // The cipher state alone (engine/).
    skalmo();
    // The cipher state, then every control on `Form`, which owns them (window/).
    explicit skalmo(TForm* Form);

    skalmo(const skalmo&) = delete;
    skalmo& operator=(const skalmo&) = delete;

    // ByteToBits, BitsToByte, PowerOf and ShiftChar are the per-character forms of the codes;
    // the text members run the fast loops of Coders.h instead, and the engine tests hold those
    // loops to these forms for every byte and every key digit, both ways.

    // Binary code.
    AnsiString BinaryEncode(AnsiString Text) const;
    AnsiString BinaryDecode(AnsiString Code) const;
    AnsiString ByteToBits(std::int32_t Value) const;
    std::int32_t BitsToByte(AnsiString Group) const;
    std::int32_t PowerOf(std::int32_t Base, std::int32_t Exponent) const;

    // Shift cipher; Direction is 'o' (forward) or 'v' (back).
    AnsiString ShiftText(const AnsiString& Key, AnsiString Text, char Direction) const;
    char ShiftChar(char Character, std::int32_t Shift) const;

    // Keypad code.
    AnsiString KeypadEncode(AnsiString Text) const;
    AnsiString KeypadDecode(AnsiString Code) const;

    // Commands (window/, files/).
    void BinaryButtonClick(TObject* Sender);
    void ShiftButtonClick(TObject* Sender);
    void KeypadButtonClick(TObject* Sender);
    void OpenItemClick(TObject* Sender);
    // What "Megnyit" does once its dialog has given FileName: appends that file to the input
    // box (a file named on the command line comes in this way too).
    void LoadFile(const AnsiString& FileName);
    void SaveButtonClick(TObject* Sender);
    void ExitItemClick(TObject* Sender);

    // The tables the codes run on, for callers that stream through Coders.h themselves.
    const PositionTable& ShiftPositionTable() const { return ShiftPositions; }
    const KeypadCoder& KeypadLoops() const { return Keypad; }

private:
    // Built from the alphabets at construction, so every lookup is one table read.
    PositionTable ShiftPositions{};
    KeypadCoder Keypad;
};

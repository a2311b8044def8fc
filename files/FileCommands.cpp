// The file commands: "Megnyit" appends a chosen file to the input box, "mentés txtbe" writes
// the output box to a chosen file, both in text mode (TextFile.h).

#include "files/FileCommands.h"

#include "engine/skalmo.h"
#include "files/TextFile.h"
#include "vcl/OpenDialog.h"
#include "vcl/Progress.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/MemoLimit.h"
#include "vcl/core/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

const AnsiString OpenFailedText = Cp1250("Nem sikerült a filét megnyitni");
const AnsiString ReadFailedText = Cp1250("Nem sikerült a filét beolvasni");
const AnsiString WriteFailedText = Cp1250("Nem sikerült a filét menteni");

// How many failed files one message names; the rest are counted.
constexpr std::size_t kNamedFailures = 20;

AnsiString Quoted(const std::string& path) {
    return Cp1250("„") + AnsiString(cp1250::FromUtf8Lossy(path)) + Cp1250("”");
}

// What a save killed while it wrote `path` in place left, said once the file is loaded or
// saved again: the file may hold part new and part old bytes; the copies hold the old whole.
void TellOfLeftoverCopies(const AnsiString& path) {
    for (const std::string& copy : textfile::LeftoverCopies(path))
        ShowMessage(Cp1250("A(z) ") + Quoted(path.str()) +
                    Cp1250(" filé egy félbeszakadt mentése után a filé régi tartalma itt "
                           "maradt meg: ") +
                    Quoted(copy));
}

io::Progress Shown(ProgressScope& scope) {
    return [&scope](std::uint64_t done, std::uint64_t total) { return scope.Step(done, total); };
}

struct LoadFailure {
    AnsiString message; // what "Megnyit" shows for it
    AnsiString reason;  // why, for a message that names several files
};

// Reads `path` straight onto the end of a large input box, without a copy of its text. That
// holds while no event comes through, as none does for a file read in less time than events
// wait for: a repaint would show part of the file. nullopt when the file is to be read the
// usual way: the box is not large, the file is not a regular one, or it is slower to read.
std::optional<textfile::Result> LoadInPlace(skalmo& program, const AnsiString& path,
                                            ProgressScope& progress, textfile::Options options) {
    bool declined = false;
    textfile::Result result = textfile::Result::Declined;
    program.InputMemo->AppendRead([&](std::string& into, std::size_t room) {
        if (room == std::string::npos) {
            declined = true;
            return false;
        }
        options.room = room;
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            return progress.StepWithoutEvents(done, total);
        };
        result = textfile::LoadAppending(path, into, options);
        return result == textfile::Result::Ok;
    });
    if (declined || progress.EventsHeld() || result == textfile::Result::Declined)
        return std::nullopt;
    return result;
}

// Loads `path` into the input box; what went wrong, if anything. A cancelled load changes
// nothing and is no failure.
std::optional<LoadFailure> Load(skalmo& program, const AnsiString& path) {
    // The dialog starts at this name next time, as after a choice in it.
    program.OpenDialog->FileName = path;
    // The whole file is read first, so that a failed read leaves the box as it was and a
    // good one sets it once.
    AnsiString loaded;
    int error = 0;
    textfile::Result result;
    bool appended = false; // read into the box already
    {
        // Gone before the box is set or a message shows.
        ProgressScope progress(Cp1250("A filé beolvasása…"));
        textfile::Options options;
        options.maxLength = memo::MaxLength;
        options.current = &program.CurrentFile;
        options.error = &error;
        if (const std::optional<textfile::Result> inPlace =
                LoadInPlace(program, path, progress, options)) {
            result = *inPlace;
            appended = true;
        } else {
            options.progress = Shown(progress);
            result = textfile::Load(path, loaded, options);
        }
    }
    std::optional<LoadFailure> failure;
    switch (result) {
    case textfile::Result::Ok:
        if (!appended && !loaded.IsEmpty())
            program.InputMemo->AppendText(std::move(loaded));
        break;
    case textfile::Result::Cancelled:
        break;
    case textfile::Result::OpenFailed:
        failure = LoadFailure{OpenFailedText, SysErrorMessage(error)};
        break;
    case textfile::Result::TooLong:
        failure = LoadFailure{memo::TooLongMessage, memo::TooLongMessage};
        break;
    default:
        failure = LoadFailure{ReadFailedText, SysErrorMessage(error)};
        break;
    }
    if (result == textfile::Result::Ok)
        TellOfLeftoverCopies(path);
    return failure;
}

} // namespace

void skalmo::OpenItemClick(TObject*) {
    if (!OpenDialog->Execute())
        return;
    LoadFile(OpenDialog->FileName);
}

void skalmo::LoadFile(const AnsiString& FileName) {
    const std::optional<LoadFailure> failure = Load(*this, FileName);
    if (!failure)
        return;
    // A file longer than a box holds is refused as setting such a text is.
    if (failure->message == memo::TooLongMessage)
        throw Exception(memo::TooLongMessage);
    ShowMessage(failure->message);
}

void LoadFiles(skalmo& program, const std::vector<AnsiString>& files) {
    std::vector<std::pair<AnsiString, LoadFailure>> failures;
    for (const AnsiString& path : files) {
        if (std::optional<LoadFailure> failure = Load(program, path))
            failures.emplace_back(path, std::move(*failure));
    }
    if (failures.size() == 1) {
        if (failures[0].second.message == memo::TooLongMessage)
            throw Exception(memo::TooLongMessage);
        ShowMessage(failures[0].second.message);
        return;
    }
    if (failures.empty())
        return;
    AnsiString text = Cp1250("Nem sikerült a filéket megnyitni:");
    for (std::size_t i = 0; i < failures.size() && i < kNamedFailures; ++i)
        text += "\n" + Quoted(failures[i].first.str()) + ": " + failures[i].second.reason;
    if (failures.size() > kNamedFailures)
        text += Cp1250("\n… és még ") +
                AnsiString(std::to_string(failures.size() - kNamedFailures)) + Cp1250(" filé.");
    ShowMessage(text);
}

void skalmo::SaveButtonClick(TObject*) {
    if (!SaveDialog->Execute())
        return;
    TellOfLeftoverCopies(SaveDialog->FileName);
    textfile::Result result;
    {
        ProgressScope progress(Cp1250("A filé mentése…"));
        textfile::Options options;
        options.progress = Shown(progress);
        options.current = &CurrentFile;
        result = textfile::Save(SaveDialog->FileName, OutputMemo->GetText(), options);
    }
    switch (result) {
    case textfile::Result::Ok:
    case textfile::Result::Cancelled:
        break;
    case textfile::Result::OpenFailed:
        ShowMessage(OpenFailedText);
        break;
    default:
        ShowMessage(WriteFailedText);
        break;
    }
}

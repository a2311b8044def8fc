/*
 * Picks the shift key from --key or the stored setting, validating it, and backs the key command,
 * which prints the key with its source or stores a new one. ChooseKey serves both the coding run
 * and ShowKey; SetKey validates its argument before anything is written.
 */
#include "cli/Key.h"

#include "cli/Cli.h"
#include "cli/Text.h"
#include "config/ShiftKeySetting.h"

#include <string>

namespace {

std::string InvalidKey(const std::string& key) {
    return "érvénytelen kulcs: " + Quoted(key) +
           "; a kulcs csak decimális számjegyekből állhat, és nem lehet üres";
}

} // namespace

bool ChooseKey(const Options& options, bool needed, KeyChoice& choice, const ErrorLines& errors) {
    // A given --key is validated even when no key is needed, so a bad one fails any coding
    // command.
    if (options.key) {
        choice.key = AnsiString(*options.key);
        if (!IsValidShiftKey(choice.key)) {
            errors.Own(InvalidKey(*options.key));
            return false;
        }
    } else if (needed) {
        // Reached only without --key when a key is needed; otherwise choice.key stays empty and
        // true is returned.
        const ShiftKeySetting setting = ReadShiftKey();
        if (!setting.ok) {
            errors.Own(MessageLine(setting.message.view()));
            return false;
        }
        choice.key = setting.key;
        choice.fromFile = setting.fromFile;
    }
    return true;
}

int ShowKey(const Options& options, int out, const ErrorLines& errors) {
    KeyChoice choice;
    if (!ChooseKey(options, true, choice, errors))
        return kFailure;
    std::string line(choice.key.view());
    if (options.key)
        line += " (a --key kapcsolóból)\n";
    else
        line += (choice.fromFile ? " (a beállításfájlból: "
                                 : " (alapértelmezés; a beállításfájlban nincs megadva: ") +
                SettingsFilePath() + ")\n";
    return WriteOutput(out, line, errors) ? kSuccess : kFailure;
}

int SetKey(const Options& options, const ErrorLines& errors) {
    const AnsiString key(options.newKey);
    // Refused before WriteShiftKey, so an invalid key leaves the settings file untouched.
    if (!IsValidShiftKey(key)) {
        errors.Own(InvalidKey(options.newKey));
        return kFailure;
    }
    const ShiftKeyWrite written = WriteShiftKey(key);
    switch (written.result) {
    case ShiftKeyWrite::Ok:
        return kSuccess;
    case ShiftKeyWrite::Unreadable:
        errors.Own("a beállításfájl nem olvasható: " + QuotedPath(written.path) + ": " +
                   SystemReason(written.error));
        break;
    case ShiftKeyWrite::Malformed:
        errors.Own("a beállításfájl hibás formátumú, ezért a kulcs nem írható bele: " +
                   QuotedPath(written.path));
        break;
    case ShiftKeyWrite::Failed:
        errors.Own("a beállításfájl nem írható: " + QuotedPath(written.path) + ": " +
                   SystemReason(written.error));
        break;
    }
    // Every failing case reports one line and ends here with kFailure.
    return kFailure;
}

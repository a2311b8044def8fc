#pragma once
// The shift cipher's key, the setting ShiftKey: key ShiftKey under [General] of the INI file
// $XDG_CONFIG_HOME/skalmo/skalmo.conf (~/.config/skalmo/skalmo.conf when the variable is unset
// or not an absolute path), "9381" when the file or the key is absent.

#include "vcl/core/AnsiString.h"

#include <cstddef>
#include <string>
#include <string_view>

struct ShiftKeySetting {
    bool ok;               // false: the setting is there but unusable; `message` says why
    AnsiString key;        // the key when ok
    AnsiString message;    // a Hungarian message naming the file (code page 1250) when not ok
    bool fromFile = false; // the key is the file's, not the default
};

// Reads and validates the setting afresh on every call.
ShiftKeySetting ReadShiftKey();

// A key is a non-empty string of decimal digits.
bool IsValidShiftKey(const AnsiString& key);

// An invalid key as a message quotes it (UTF-8): its first 40 characters, a byte that is not
// UTF-8 counting as one, and "…" when there are more.
std::string ShownKey(std::string_view utf8);

// The key used when the setting is absent.
inline constexpr char kDefaultShiftKey[] = "9381";

// The longest settings file read; a longer one is refused as unreadable (EFBIG).
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{1} << 20;

// The settings file's path (native bytes).
std::string SettingsFilePath();

// Writing the key to the settings file.
struct ShiftKeyWrite {
    enum Result {
        Ok,
        Unreadable, // the file is there but cannot be read; nothing was changed
        Malformed,  // the file would not read back as the new key; nothing was changed
        Failed,     // making the folder or replacing the file failed; the file is as it was
    } result = Ok;
    int error = 0;    // errno's value for Unreadable and Failed
    std::string path; // the file written (a symbolic link's target)
};

// Sets ShiftKey to `key`, which must be valid, keeping every other line of the file: the last
// ShiftKey line of the top level is rewritten, or one is added under [General]. The file is
// replaced as a text file is (io::ReplaceContents): its owner, mode, ACL, attributes, hard
// links and symbolic links are kept (a dangling link's target is made). A new file (and any
// missing folder) is made readable by its owner alone, owned as the folder it is made in.
ShiftKeyWrite WriteShiftKey(const AnsiString& key);

// The file's content with ShiftKey set to `key` (the edit WriteShiftKey makes).
std::string WithShiftKey(std::string_view data, std::string_view key);

#include "ShiftKeySetting.h"

#include "CodePage1250.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

QString SettingsFile() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/skalmo/skalmo.conf");
}

AnsiString ToAnsi(const QString& text) {
    return AnsiString(cp1250::FromUtf16Lossy(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()))));
}

ShiftKeySetting Refused(const QString& message) {
    return {false, AnsiString(), ToAnsi(message)};
}

} // namespace

std::string SettingsFilePath() {
    return QFile::encodeName(SettingsFile()).toStdString();
}

bool IsValidShiftKey(const AnsiString& key) {
    if (key.IsEmpty())
        return false;
    for (const char c : key.view())
        if (c < '0' || c > '9')
            return false;
    return true;
}

ShiftKeySetting ReadShiftKey() {
    const QString path = SettingsFile();
    const QString shown = QDir::toNativeSeparators(path);
    QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("ShiftKey"));
    if (settings.status() == QSettings::AccessError)
        return Refused(QStringLiteral("A beállításfájl (%1) nem olvasható, ezért a ShiftKey "
                                      "kulcs nem állapítható meg.")
                           .arg(shown));
    if (settings.status() == QSettings::FormatError)
        return Refused(QStringLiteral("A beállításfájl (%1) hibás formátumú, ezért a ShiftKey "
                                      "kulcs nem állapítható meg.")
                           .arg(shown));
    if (!value.isValid())
        return {true, AnsiString(kDefaultShiftKey), AnsiString()};

    // A comma makes QSettings read a list; anything but one plain string is refused.
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text =
        isText ? value.toString() : value.toStringList().join(QStringLiteral(", "));
    const AnsiString key = ToAnsi(text);
    if (isText && IsValidShiftKey(key))
        return {true, key, AnsiString()};
    return Refused(QStringLiteral("A ShiftKey beállítás értéke („%1”) érvénytelen a(z) %2 "
                                  "fájlban: a kulcs csak decimális számjegyekből állhat, és nem "
                                  "lehet üres.")
                       .arg(text, shown));
}

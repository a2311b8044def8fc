/*
 * Converts code page 1250 texts to QString through UTF-16, one unit per byte, and back lossily,
 * writing "?" for any character the code page lacks.
 */
#include "vcl/QtText.h"

#include "vcl/core/CodePage1250.h"

QString ToQString(const AnsiString& text) {
    const std::u16string utf16 = cp1250::ToUtf16(text.view());
    return QString(reinterpret_cast<const QChar*>(utf16.data()),
                   static_cast<qsizetype>(utf16.size()));
}

AnsiString FromQString(const QString& text) {
    return AnsiString(cp1250::FromUtf16Lossy(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()))));
}

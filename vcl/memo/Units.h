#pragma once
// The editor's UTF-16 units, and the packed text of a large box, as Qt strings and back.

#include "vcl/memo/MemoText.h"

#include <QString>

#include <algorithm>

#include <string>
#include <string_view>

namespace memo {

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// The editor characters of a packed text.
inline QString ToQString(std::string_view packed) {
    QString out(static_cast<qsizetype>(packed.size()), Qt::Uninitialized);
    std::transform(packed.begin(), packed.end(), reinterpret_cast<char16_t*>(out.data()), CharOf);
    return out;
}

// A view of a QString's UTF-16 units, for as long as the string lives.
inline std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline std::u16string FromQString(const QString& text) {
    return std::u16string(View(text));
}

} // namespace memo

// The memo's text: any bytes set into a real TMemo read back unchanged up to their first NUL,
// through the pure mapping and through the editor; any editor text reads as bytes without a
// crash. Input: the bytes, also taken as UTF-16 units for the editor side.

#include "FuzzSupport.h"
#include "MemoText.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <memory>
#include <string>

namespace {

TMemo* box = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    box = new TMemo(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view expected = bytes.substr(0, bytes.find('\0'));

    FUZZ_CHECK(memo::FromEditorText(memo::ToEditorText(bytes)) == expected);
    box->SetText(AnsiString(bytes));
    FUZZ_CHECK(box->GetText().view() == expected);

    // Whatever the editor holds (typed, pasted) reads as bytes that end before any NUL.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::string read = memo::FromEditorText(units);
    FUZZ_CHECK(read.find('\0') == std::string::npos);
    box->Editor()->setPlainText(QString(reinterpret_cast<const QChar*>(units.data()),
                                        static_cast<qsizetype>(units.size())));
    const AnsiString shown = box->GetText();
    FUZZ_CHECK(shown.view().find('\0') == std::string_view::npos);
    // Reading is stable: what was read, set again, reads the same.
    box->SetText(shown);
    FUZZ_CHECK(box->GetText() == shown);
    return 0;
}

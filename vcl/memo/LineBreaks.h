#pragma once
// Every line break the user types or pastes into a text box is a paragraph break, which the
// box's text reads as CR LF. Qt would make Shift+Enter, and a pasted U+2028, a line break
// inside the paragraph, which reads as a lone LF: that stays for texts the program sets.

#include <QString>

class QPlainTextEdit;

// Shift+Enter (any key bound to a line separator) types Enter.
void TypeLineBreaksAsParagraphs(QPlainTextEdit* editor);

// The text of a paste or a drop as the user's own: a U+2028 in it is a paragraph break too.
// Converted before the text goes in, so that a program's line breaks around it stay.
QString PastedAsParagraphs(QString text);

#pragma once
// Every line break the user types or pastes into a text box is a paragraph break, which the
// box's text reads as CR LF. Qt would make Shift+Enter, and a pasted U+2028, a line break
// inside the paragraph, which reads as a lone LF: that stays for texts the program sets.

class QPlainTextEdit;

void TypeLineBreaksAsParagraphs(QPlainTextEdit* editor);

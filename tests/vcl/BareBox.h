#pragma once
// The plain box that the memo's tests hold a large box against: a bare QPlainTextEdit set up
// as the program sets up its boxes (wrapping at the width, no scroll bars, Tab moving on, every
// typed line break a paragraph).

#include "vcl/memo/LineBreaks.h"

#include <QPlainTextEdit>
#include <QRect>
#include <QWidget>

inline QPlainTextEdit* MakeBareBox(QWidget* parent, const QRect& geometry) {
    auto* bare = new QPlainTextEdit(parent);
    bare->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    bare->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare->setTabChangesFocus(true);
    TypeLineBreaksAsParagraphs(bare);
    bare->setGeometry(geometry);
    return bare;
}

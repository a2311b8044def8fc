#pragma once
// Code page 1250 texts to and from Qt's strings.

#include "vcl/core/AnsiString.h"

#include <QString>

QString ToQString(const AnsiString& text);
AnsiString FromQString(const QString& text);

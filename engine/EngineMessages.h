#pragma once
// The engine's own messages, as code page 1250 bytes.

#include "vcl/core/Cp1250Literal.h"

inline constexpr auto kBinaryLengthMessage = Cp1250("Nem megfelelő hosszúságú input;");
inline constexpr auto kBinaryCharacterMessage =
    Cp1250("Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)");
inline constexpr auto kDirectionMessage =
    Cp1250("Nem megfelelő iránymegadás a kódban.//  o_v értéke: (o || v) lehet");

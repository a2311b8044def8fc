#pragma once
// The engine's own messages, as code page 1250 bytes.

// "Nem megfelelő hosszúságú input;"
inline constexpr char kBinaryLengthMessage[] = "Nem megfelel\xF5"
                                               " hossz\xFA"
                                               "s\xE1"
                                               "g\xFA"
                                               " input;";
// "Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)"
inline constexpr char kBinaryCharacterMessage[] = "Nem megfelel\xF5"
                                                  " karaktert tartalmaz (0 \xE9"
                                                  "s 1 t\xF5"
                                                  "l elt\xE9"
                                                  "r\xF5"
                                                  "t)";
// "Nem megfelelő iránymegadás a kódban.//  o_v értéke: (o || v) lehet"
inline constexpr char kDirectionMessage[] = "Nem megfelel\xF5"
                                            " ir\xE1"
                                            "nymegad\xE1"
                                            "s a k\xF3"
                                            "dban.//  o_v \xE9"
                                            "rt\xE9"
                                            "ke: (o || v) lehet";

#pragma once
// The pipeline's message for input that does not convert from UTF-8 (the conversions
// themselves are the engine's, engine/Transcode.h).

#include "cli/Text.h"
#include "engine/Transcode.h"

#include <string>

// The message (UTF-8, possibly two lines) for a fault at `place`, the place of the offending
// character in the converted text.
std::string Utf8FaultMessage(const transcode::Utf8Fault& fault, const Place& place);

#pragma once

#include <functional>
#include <string_view>

#include "common/text/TextFormat.h"

// The program's debug output, where the Windows build wrote to the debugger.
//
// By default the text goes to stderr, as UTF-8 and ended by a line feed when
// it lacks one, but only when the environment variable ZAN_DEBUG is "1" (read
// once, at first use). A sink installed with SetDebugSink receives every text
// instead, whatever ZAN_DEBUG says; tests capture the output that way.
// Sinks are called one at a time under a lock; a sink must not write debug
// output itself. Reasons (common/reason/Reason.h) in the text are written in
// English.

using DebugSink = std::function<void(std::u16string_view text)>;

// Installs sink (an empty one restores the default); returns the previous
// sink (empty for the default).
DebugSink SetDebugSink(DebugSink sink);

// True when output goes anywhere (a sink is installed or ZAN_DEBUG=1).
bool DebugOutputEnabled();

void DebugWriteW(std::u16string_view text);

// Formats as TextFormat.h does and writes the text; formats nothing when the
// output goes nowhere.
template <typename... Args>
void DebugPrintW(TextFormatString<Args...> format, const Args&... args) {
  if (!DebugOutputEnabled()) return;
  DebugWriteW(MakeFormatStringW(format, args...));
}

#pragma once

#include <cstdint>
#include <vector>

// The style word of the page's message boxes, as pages were written for it
// (the Windows MB_* values), and the ids of the buttons they answer with.

enum MessageBoxButtonId : int32_t {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
  kIdTryAgain = 10,
  kIdContinue = 11,
};

enum class MessageBoxIcon { kNone, kError, kQuestion, kWarning, kInformation };

struct MessageBoxStyle {
  // The buttons from left to right, by id.
  std::vector<int32_t> buttons;
  // The button that has the focus, and what a run that cannot ask answers.
  int32_t defaultButton = kIdOk;
  // What closing the box (Escape, the close button) answers; 0 when the box
  // cannot be closed that way (no button means "cancel").
  int32_t escapeButton = kIdOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
};

// Reads a style word: the buttons from its low four bits (0 OK, 1 OK Cancel,
// 2 Abort Retry Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel, 6 Cancel
// Try-again Continue; any other value OK), the icon from bits 4-7 (0x10
// error, 0x20 question, 0x30 warning, 0x40 information), the default button
// from bits 8-11 (0x000 the first ... 0x300 the fourth; one past the last
// button means the first). Other bits do not change what is shown.
MessageBoxStyle ReadMessageBoxStyle(uint32_t style);

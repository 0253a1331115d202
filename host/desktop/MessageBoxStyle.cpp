/*
 * Turns a message-box style word into what the box shows by masking three of its nibbles: the low
 * four bits choose the button set through Buttons, bits 4-7 choose the icon through Icon, and bits
 * 8-11 index the default button within that set. The escape answer then follows from which buttons
 * the set holds.
 */
#include "host/desktop/MessageBoxStyle.h"

#include <algorithm>

namespace {

// kind is already masked to 0xF, so 0 and every value from 7 to 15 fall to a lone OK; no set is
// ever empty.
std::vector<int32_t> Buttons(uint32_t kind) {
  switch (kind) {
    case 1:
      return {kIdOk, kIdCancel};
    case 2:
      return {kIdAbort, kIdRetry, kIdIgnore};
    case 3:
      return {kIdYes, kIdNo, kIdCancel};
    case 4:
      return {kIdYes, kIdNo};
    case 5:
      return {kIdRetry, kIdCancel};
    case 6:
      return {kIdCancel, kIdTryAgain, kIdContinue};
    default:
      return {kIdOk};
  }
}

// bits is already masked to 0xF0, so 0 and 0x50 to 0xF0 show no icon.
MessageBoxIcon Icon(uint32_t bits) {
  switch (bits) {
    case 0x10:
      return MessageBoxIcon::kError;
    case 0x20:
      return MessageBoxIcon::kQuestion;
    case 0x30:
      return MessageBoxIcon::kWarning;
    case 0x40:
      return MessageBoxIcon::kInformation;
    default:
      return MessageBoxIcon::kNone;
  }
}

}  // namespace

MessageBoxStyle ReadMessageBoxStyle(uint32_t style) {
  MessageBoxStyle result;
  result.buttons = Buttons(style & 0xF);
  result.icon = Icon(style & 0xF0);
  const size_t defaultIndex = (style & 0xF00) >> 8;
  // An index past the set takes the first button: 0x305 asks for index 3 of Retry Cancel, so Retry
  // is the default.
  result.defaultButton = result.buttons[defaultIndex < result.buttons.size() ? defaultIndex : 0];
  const auto has = [&](int32_t id) { return std::ranges::find(result.buttons, id) != result.buttons.end(); };
  // Cancel answers Escape wherever it stands, a lone OK answers it itself, and Yes No or Abort
  // Retry Ignore get 0.
  if (has(kIdCancel)) {
    result.escapeButton = kIdCancel;
  } else if (result.buttons.size() == 1) {
    result.escapeButton = result.buttons.front();
  } else {
    result.escapeButton = 0;
  }
  return result;
}

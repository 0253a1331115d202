/*
 * Checks ReadMessageBoxStyle against a table of style words, each with the buttons, default,
 * escape answer and icon it must give. A failing case prints its style word in hex.
 */
#include "host/desktop/MessageBoxStyle.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxStyleTest, ButtonsDefaultsAndEscape) {
  struct Case {
    uint32_t style;
    std::vector<int32_t> buttons;
    int32_t defaultButton, escapeButton;
    MessageBoxIcon icon;
  };
  // Every button kind from 0 to 6 appears. 0x0F is kind 15 and falls back to OK. 0xFFFFFF54 keeps
  // kind 4 (Yes No), icon bits 0x50, which give no icon, and default index 15, past the end, so
  // Yes.
  const Case cases[] = {
      {0x00, {kIdOk}, kIdOk, kIdOk, MessageBoxIcon::kNone},
      {0x40, {kIdOk}, kIdOk, kIdOk, MessageBoxIcon::kInformation},
      {0x21, {kIdOk, kIdCancel}, kIdOk, kIdCancel, MessageBoxIcon::kQuestion},
      {0x112, {kIdAbort, kIdRetry, kIdIgnore}, kIdRetry, 0, MessageBoxIcon::kError},
      {0x233, {kIdYes, kIdNo, kIdCancel}, kIdCancel, kIdCancel, MessageBoxIcon::kWarning},
      {0x104, {kIdYes, kIdNo}, kIdNo, 0, MessageBoxIcon::kNone},
      {0x305, {kIdRetry, kIdCancel}, kIdRetry, kIdCancel, MessageBoxIcon::kNone},  // past the last: the first
      {0x206, {kIdCancel, kIdTryAgain, kIdContinue}, kIdContinue, kIdCancel, MessageBoxIcon::kNone},
      {0x0F, {kIdOk}, kIdOk, kIdOk, MessageBoxIcon::kNone},
      {0xFFFFFF54, {kIdYes, kIdNo}, kIdYes, 0, MessageBoxIcon::kNone},
  };
  for (const Case& c : cases) {
    const MessageBoxStyle style = ReadMessageBoxStyle(c.style);
    EXPECT_EQ(style.buttons, c.buttons) << std::hex << c.style;
    EXPECT_EQ(style.defaultButton, c.defaultButton) << std::hex << c.style;
    EXPECT_EQ(style.escapeButton, c.escapeButton) << std::hex << c.style;
    EXPECT_EQ(style.icon, c.icon) << std::hex << c.style;
  }
}

}  // namespace

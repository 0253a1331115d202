#pragma once

#include <string>
#include <string_view>

// A text from outside (a manifest, a page, an address) as a message names
// it: in double quotes, each control character written as \xNN, so that it
// can neither add lines to the message nor steer a terminal, and cut after
// kMaxShownCharacters characters with "..." after the quotes, so that a
// long value never makes a long message.
inline constexpr size_t kMaxShownCharacters = 120;

std::string ShownText(std::u16string_view text);

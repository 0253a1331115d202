#pragma once

#include <string>
#include <string_view>

// Replaces every occurrence of from by to, scanning left to right and going
// on after each inserted text, so the inserted text is never searched again
// ("aaa" with "a" -> "aa" gives "aaaaaa"). An empty from changes nothing.
// Returns text.
std::u16string& ReplaceAllW(std::u16string& text, std::u16string_view from, std::u16string_view to);

// Replaces every unit equal to from by to. Returns text.
std::u16string& ReplaceCharW(std::u16string& text, char16_t from, char16_t to);

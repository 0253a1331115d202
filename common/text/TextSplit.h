#pragma once

#include <string>
#include <string_view>
#include <vector>

// Clears pieces, then cuts text at every delimiter: N delimiters give N+1
// pieces, empty pieces kept ("a,,b" gives "a", "", "b"; "a," gives "a", "").
// An empty text gives no pieces at all.
void SplitString(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& pieces);

#include "common/text/TextSplit.h"

void SplitString(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& pieces) {
  pieces.clear();
  if (text.empty()) return;
  size_t start = 0;
  for (size_t cut = text.find(delimiter); cut != std::u16string_view::npos;
       cut = text.find(delimiter, start)) {
    pieces.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
  pieces.emplace_back(text.substr(start));
}

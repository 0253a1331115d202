#include "host/api/PaletteFile.h"

#include <gtest/gtest.h>

#include "formats/archive/LittleEndian.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (const uint32_t word : words) AppendLe32(bytes, word);
  return bytes;
}

// Every count is checked against 256 and against the bytes there are.
TEST(PaletteFile, CountsAreCheckedAgainstTheLimitAndTheFile) {
  std::vector<uint8_t> largest = Words({256});
  for (int p = 0; p < 256; ++p) {
    AppendLe32(largest, 256);
    largest.resize(largest.size() + 1024, static_cast<uint8_t>(p));
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<PaletteList> palettes;
  } cases[] = {
      {"two palettes", Words({2, 1, 0x11223344, 0, 9}), PaletteList{{0x11223344}, {}}},
      {"bytes after the last palette", Words({1, 1, 5, 6, 7}), PaletteList{{5}}},
      {"only the count", Words({1}), std::nullopt},
      {"no palette", Words({0, 1, 5}), std::nullopt},
      {"257 palettes", Words({257, 0}), std::nullopt},
      {"257 colours in the first palette", Words({1, 257}), std::nullopt},
      {"257 colours in a later palette", Words({2, 0, 257}), std::nullopt},
      {"colours past the end", Words({1, 3, 1, 2}), std::nullopt},
      {"a later palette past the end", Words({2, 1, 7}), std::nullopt},
      {"a count cut short", {1, 0, 0, 0, 1, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePaletteFile(c.bytes), c.palettes) << c.what;
  const std::optional<PaletteList> parsed = ParsePaletteFile(largest);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 256u);
  EXPECT_EQ(parsed->back(), std::vector<uint32_t>(256, 0xFFFFFFFF));
}

}  // namespace

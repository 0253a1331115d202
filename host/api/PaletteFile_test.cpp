/*
 * Checks ParsePaletteFile against a table of byte strings built from little-endian words, each
 * paired with the palettes it should give or with the English reason it should be refused, and
 * then against the largest file the limit lets through. Reasons are compared after
 * ReasonsInEnglish, so the cases fix the wording of each refusal as well as the outcome.
 */
#include "host/api/PaletteFile.h"

#include <gtest/gtest.h>

#include "common/reason/Reason.h"
#include "formats/archive/LittleEndian.h"

namespace {

// Each word becomes four bytes, low byte first, so Words({2, 1}) gives 02 00 00 00 01 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (const uint32_t word : words) AppendLe32(bytes, word);
  return bytes;
}

// Every count is checked against 256 and against the bytes there are; a
// refusal says which count, and of which palette.
TEST(PaletteFile, CountsAreCheckedAgainstTheLimitAndTheFile) {
  // 256 palettes of 256 colours, each palette's 1024 colour bytes filled with its own index p, so
  // the last palette (p = 255) reads as colours 0xFFFFFFFF; the file is 4 + 256 * (4 + 1024)
  // bytes.
  std::vector<uint8_t> largest = Words({256});
  for (int p = 0; p < 256; ++p) {
    AppendLe32(largest, 256);
    largest.resize(largest.size() + 1024, static_cast<uint8_t>(p));
  }
  // A case that gives palettes expects an empty reason; "a count cut short" is refused by its 7
  // bytes before any count is read, and in "two palettes" the trailing 9 is never looked at.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<PaletteList> palettes;
    const char* why;  // the reason of a refusal, in English
  } cases[] = {
      {"two palettes", Words({2, 1, 0x11223344, 0, 9}), PaletteList{{0x11223344}, {}}, ""},
      {"bytes after the last palette", Words({1, 1, 5, 6, 7}), PaletteList{{5}}, ""},
      {"nothing", {}, std::nullopt,
       "it is too short for a palette file: its size is 0, and a palette file has at least 8 bytes"},
      {"only the count", Words({1}), std::nullopt,
       "it is too short for a palette file: its size is 4, and a palette file has at least 8 bytes"},
      {"no palette", Words({0, 1, 5}), std::nullopt,
       "its palette count is 0, and a palette file holds 1 to 256 palettes"},
      {"257 palettes", Words({257, 0}), std::nullopt,
       "its palette count is 257, and a palette file holds 1 to 256 palettes"},
      {"257 colours in the first palette", Words({1, 257}), std::nullopt,
       "its palette 1 has a colour count of 257, and a palette holds at most 256 colours"},
      {"257 colours in a later palette", Words({2, 0, 257}), std::nullopt,
       "its palette 2 has a colour count of 257, and a palette holds at most 256 colours"},
      {"colours past the end", Words({1, 3, 1, 2}), std::nullopt,
       "its counts run past its end: it ends inside palette 1 of 1"},
      {"a later palette past the end", Words({3, 1, 7}), std::nullopt,
       "its counts run past its end: it ends inside palette 2 of 3"},
      {"a count cut short", {1, 0, 0, 0, 1, 0, 0}, std::nullopt,
       "it is too short for a palette file: its size is 7, and a palette file has at least 8 bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParsePaletteFile(c.bytes, error), c.palettes) << c.what;
    EXPECT_EQ(ReasonsInEnglish(error), c.why) << c.what;
  }
  // A fresh error string, so nothing left by the table's last case is taken for the largest file's
  // reason.
  std::string error;
  const std::optional<PaletteList> parsed = ParsePaletteFile(largest, error);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 256u);
  EXPECT_EQ(parsed->back(), std::vector<uint32_t>(256, 0xFFFFFFFF));
}

}  // namespace

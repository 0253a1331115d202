/*
 * Reads and writes palette files: a little-endian 32-bit count of palettes, then for each palette
 * its colour count and that many 32-bit colours. ReadPaletteFile reads at most kLargestFile bytes
 * and hands them to ParsePaletteFile, which checks each count against kPaletteFileLimit and checks
 * that the words it needs are present. WritePaletteFile builds the same layout in memory and
 * writes it through ReplaceFileSafely.
 */
#include "host/api/PaletteFile.h"

#include <algorithm>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/stream/KaFileStreams.h"
#include "formats/archive/LittleEndian.h"
#include "host/reason/HostReasons.h"

namespace {

// The largest file that ParsePaletteFile reads to its end: the count and
// 256 palettes of 256 colours.
constexpr uint32_t kLargestFile = 4 + kPaletteFileLimit * (4 + 4 * kPaletteFileLimit);

// Hands out little-endian 32-bit words in order; once fewer than four bytes are left, Next gives
// nothing and does not move.
class WordReader {
 public:
  explicit WordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<uint32_t> Next() {
    if (bytes_.size() - at_ < 4) return std::nullopt;
    const uint32_t word = LoadLe32(bytes_.data() + at_);
    at_ += 4;
    return word;
  }
  size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::optional<PaletteList> ParsePaletteFile(std::span<const uint8_t> bytes, std::string& error) {
  const auto refuse = [&](std::string reason) {
    error = std::move(reason);
    return std::nullopt;
  };
  // Eight bytes hold the palette count and the first colour count, so the count read next always
  // exists.
  if (bytes.size() < 8) return refuse(Reason(reasons::kPaletteFileTooShort, bytes.size()));
  WordReader words(bytes);
  const uint32_t count = *words.Next();
  if (count == 0 || count > kPaletteFileLimit)
    return refuse(Reason(reasons::kPaletteFileBadCount, count, kPaletteFileLimit));
  PaletteList palettes(count);
  for (size_t i = 0; i < palettes.size(); ++i) {
    const std::optional<uint32_t> colours = words.Next();
    if (colours && *colours > kPaletteFileLimit)
      return refuse(Reason(reasons::kPaletteFileTooManyColours, Ordinal{i}, *colours, kPaletteFileLimit));
    // The colour count is checked against the words left before resizing, so a count larger than
    // the file allocates nothing: with 8 bytes left, a count of 3 gives 8/4 = 2 < 3 and is
    // refused.
    if (!colours || words.Left() / 4 < *colours)
      return refuse(Reason(reasons::kPaletteFileCutShort, Ordinal{i}, count));
    palettes[i].resize(*colours);
    // Every read here succeeds, because of the check above.
    for (uint32_t& colour : palettes[i]) colour = *words.Next();
  }
  return palettes;
}

std::optional<PaletteList> ReadPaletteFile(const std::u16string& path, std::string& error) {
  KaIFileStream file(path, kStreamReadable | kStreamShareWrite);
  const auto unreadable = [&] {
    error = ReasonOfTheFile(file.LastError(), path);
    return std::nullopt;
  };
  if (!file.Open()) return unreadable();
  // Bytes past kLargestFile are never read; the parser ignores trailing bytes anyway.
  std::vector<uint8_t> bytes(std::min(file.GetSize(), kLargestFile));
  // An empty file skips the read and is refused as too short.
  if (!bytes.empty() && !file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()))) return unreadable();
  return ParsePaletteFile(bytes, error);
}

bool WritePaletteFile(const std::u16string& path, const PaletteList& palettes, std::string& error) {
  // Both limits are checked before anything is written.
  if (palettes.size() > kPaletteFileLimit) {
    error = Reason(reasons::kPaletteFileLimit, kPaletteFileLimit);
    return false;
  }
  std::vector<uint8_t> bytes;
  AppendLe32(bytes, static_cast<uint32_t>(palettes.size()));
  for (const std::vector<uint32_t>& palette : palettes) {
    if (palette.size() > kPaletteFileLimit) {
      error = Reason(reasons::kPaletteFileColourLimit, kPaletteFileLimit);
      return false;
    }
    AppendLe32(bytes, static_cast<uint32_t>(palette.size()));
    for (const uint32_t colour : palette) AppendLe32(bytes, colour);
  }
  return ReplaceFileSafely(
      path,
      [&](KaBaseFileStream& out, std::string&) { return out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())); },
      {}, &error);
}

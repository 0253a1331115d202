/*
 * Builds an edited sprite container in memory from the old container's bytes and a plan. Assembler
 * turns absolute source positions into pieces that point inside the old bytes, or fails with a
 * reason naming what lies outside. BuildImgContainer collects pieces for the palette section, the
 * node table and the data area, sums their sizes, and refuses a container of 4 GiB or more. It
 * then writes header, section, table and data in that order, and in version 5 patches the total
 * size into the palette section afterwards.
 */
#include "formats/spriteedit/ImgRebuild.h"

#include <limits>

#include "common/stream/BoundedReader.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/VroFormat.h"
#include "formats/edit/ImgWriter.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Version 5: texture count, then the total size of the container.
constexpr uint32_t kTotalSizeOffset = kImgHeaderSize + 4;
// A blank frame's one A1R5G5B5 pixel; version 1 declares four bytes for it
// (and stores two), which the reader takes as the pixel's two bytes.
constexpr uint32_t kBlankBytes = 2;
constexpr uint32_t kVersion1BlankWord = 4;
constexpr uint8_t kZeros[kBlankBytes] = {};

// A piece of the new container: bytes of the old one or bytes of its own.
struct Piece {
  // Points into the old bytes, into `made`, into kZeros or into a plan's data; it must outlive the
  // writing.
  const uint8_t* data;
  uint32_t size;
};

// Holds references only: the caller's entry, old bytes and error string, which Fail sets.
class Assembler {
 public:
  Assembler(VroSubFile& entry, const std::vector<uint8_t>& bytes, std::string& error)
      : entry_(entry), bytes_(bytes), error_(error) {}

  // The old container's bytes at the absolute position `at` of the source;
  // when they are not all there, the reason `outside` (of the frame `of`
  // names, where its template has one) is the error.
  template <const ReasonCode& outside, typename... Of>
  bool Old(uint64_t at, uint64_t size, Piece& piece, const Of&... of) {
    // An empty range never fails, wherever it would start.
    if (size == 0) {
      piece = {nullptr, 0};
      return true;
    }
    // With the entry at offset 1000 and 200 bytes, at 1150 and size 40 give bytes_[150, 190),
    // while at 990 fails the first test.
    if (at >= entry_.offset && RangeFits(at - entry_.offset, size, bytes_.size())) {
      piece = {bytes_.data() + (at - entry_.offset), static_cast<uint32_t>(size)};
      return true;
    }
    return Fail(Reason<outside>(of...));
  }

  bool Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

 private:
  VroSubFile& entry_;
  const std::vector<uint8_t>& bytes_;
  std::string& error_;
};

// Each word is appended as four little-endian bytes.
std::vector<uint8_t> RecordBytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  out.reserve(words.size() * 4);
  for (uint32_t w : words) AppendLe32(out, w);
  return out;
}

}  // namespace

ImgRebuildPlan KeepAllFrames(const VroSubFile& entry) {
  ImgRebuildPlan plan;
  plan.nodes.reserve(entry.nodes.size());
  // Keep(i) at position i, so every record and every data block is copied unchanged.
  for (uint32_t i = 0; i < entry.nodes.size(); ++i) plan.nodes.push_back(ImgNodePlan::Keep(i));
  return plan;
}

bool BuildImgContainer(VroSubFile& entry, const std::vector<uint8_t>& bytes, const ImgRebuildPlan& plan,
                       KaMemStream& out, std::string& error) {
  Assembler old(entry, bytes, error);
  const uint32_t version = entry.version;
  // A zero header size means the container was not parsed as a sprite.
  if (entry.HeaderSize() == 0) return old.Fail(Reason(reasons::kNotReadableSprite));
  const auto oldCount = static_cast<uint32_t>(entry.nodes.size());
  const uint64_t newCount = plan.nodes.size();
  // The frame count must fit the header's 32-bit word.
  if (newCount > std::numeric_limits<uint32_t>::max()) return old.Fail(Reason(reasons::kRebuildTooManyFrames));

  Piece section{};
  // The section is what lies between the header's end and the node table.
  if (!old.Old<reasons::kPaletteSectionOutside>(uint64_t{entry.offset} + kImgHeaderSize,
                                                uint64_t{entry.nodeTableOffset} - entry.offset - kImgHeaderSize,
                                                section))
    return false;
  // The old section is checked even when the plan replaces it, so an unreadable old section still
  // fails.
  if (plan.paletteSection) section = {plan.paletteSection->data(), static_cast<uint32_t>(plan.paletteSection->size())};
  // Version 5 needs room for the total-size word that is written at the end.
  if (version == 5 && section.size < kTotalSizeOffset + 4 - kImgHeaderSize)
    return old.Fail(Reason(reasons::kPaletteSectionTooShort));

  // Records (with version 1's inline data) and the data area, as pieces;
  // the records and blank pixels made here are kept alive in `made`.
  std::vector<std::vector<uint8_t>> made;
  made.reserve(plan.nodes.size());
  std::vector<Piece> table, data;
  table.reserve(plan.nodes.size() * 2);
  data.reserve(plan.nodes.size() + entry.textures.size());
  // Textures come first in the data area; frames' data follows in table order.
  for (const auto& tex : entry.textures) {
    Piece p{};
    if (!old.Old<reasons::kTextureDataOutside>(tex->dataOffset, tex->storedSize, p)) return false;
    data.push_back(p);
  }
  // Version 1 stores each frame's data right after its record, so new data goes into the table
  // list.
  const bool inline1 = version == 1;
  for (uint32_t i = 0; i < plan.nodes.size(); ++i) {
    const ImgNodePlan& n = plan.nodes[i];
    switch (n.kind) {
      case ImgNodePlan::Kind::kKeep: {
        if (n.old >= oldCount) return old.Fail(Reason(reasons::kKeptFrameMissing));
        const VroImgNode& node = *entry.nodes[n.old];
        Piece record{};
        const uint64_t recordSize = uint64_t{entry.NodeRecordSize(node)} + entry.NodeInlineDataSize(node);
        if (!old.Old<reasons::kFrameRecordOutside>(node.nodeOffset, recordSize, record, Ordinal{n.old})) return false;
        // A kept link is copied unchanged, including its target, which must still be a position of
        // the new table; to point elsewhere a plan uses kLink.
        if (node.IsLink() && node.type >= newCount)
          return old.Fail(Reason(reasons::kFrameWouldLinkPastLast, Ordinal{n.old}));
        table.push_back(record);
        // Links and frames with no data add no data piece.
        if (!inline1 && !node.IsLink() && node.dataSize != 0) {
          Piece p{};
          if (!old.Old<reasons::kFrameDataOutside>(node.dataOffset, node.dataSize, p, Ordinal{n.old})) return false;
          data.push_back(p);
        }
        break;
      }
      case ImgNodePlan::Kind::kLink:
        if (n.target >= newCount) return old.Fail(Reason(reasons::kLinkPastLast));
        made.push_back(RecordBytes({kImgLink, n.target}));
        table.push_back({made.back().data(), kImgLinkRecordSize});
        break;
      case ImgNodePlan::Kind::kBlank:
        // Nine words. In version 1 the size word says 4 while 2 bytes follow.
        made.push_back(RecordBytes({kImgA1R5G5B5, kImgStored, 1, 1, inline1 ? kVersion1BlankWord : kBlankBytes,
                                    0, 0, 0, 0}));
        table.push_back({made.back().data(), kImgNodeRecordSize});
        (inline1 ? table : data).push_back({kZeros, kBlankBytes});
        break;
      case ImgNodePlan::Kind::kNew: {
        // The size word must match the data; e.g. 8 bytes of data need words[4] == 8.
        if (n.data.empty() || n.words[4] != n.data.size()) return old.Fail(Reason(reasons::kNewRecordDoesNotMatch));
        made.emplace_back();
        for (uint32_t w : n.words) AppendLe32(made.back(), w);
        table.push_back({made.back().data(), kImgNodeRecordSize});
        (inline1 ? table : data).push_back({n.data.data(), static_cast<uint32_t>(n.data.size())});
        break;
      }
    }
  }

  // The sums are kept in 64 bits, so the size check below cannot overflow.
  uint64_t tableSize = 0, dataSize = 0;
  for (const Piece& p : table) tableSize += p.size;
  for (const Piece& p : data) dataSize += p.size;
  // E.g. 32 header bytes + 16 section + 72 table + 10 data = 130.
  const uint64_t total = uint64_t{kImgHeaderSize} + section.size + tableSize + dataSize;
  if (total > std::numeric_limits<uint32_t>::max()) return old.Fail(Reason(reasons::kContainerWouldBeTooLarge));

  out.Clear();
  // Empty pieces, whose data may be null, are skipped.
  const auto put = [&](const Piece& p) { return p.size == 0 || out.Write(p.data, p.size); };
  // Version 1 has no node table size in its header.
  const auto indexSize = static_cast<uint32_t>(inline1 ? 0 : tableSize);
  // Room for the whole container is reserved first. The `&&` chain stops at the first failed
  // write, which is reported as out of memory.
  bool written = out.Reserve(static_cast<uint32_t>(total)) &&
                 WriteImgHeader(version, out, static_cast<uint32_t>(newCount), indexSize) && put(section);
  for (const Piece& p : table) written = written && put(p);
  for (const Piece& p : data) written = written && put(p);
  if (!written) return old.Fail(Reason(reasons::kOutOfMemory));
  // The total-size word lies inside the section already written and is overwritten in place.
  if (version == 5) StoreLe32(out.Data() + kTotalSizeOffset, static_cast<uint32_t>(total));
  return true;
}

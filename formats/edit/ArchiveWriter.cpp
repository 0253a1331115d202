/*
 * Lays out a new archive in an ArchiveOutput. The constructor plans one shared block for each
 * distinct old offset and reserves room at the front for the index and the digest. AddOld and
 * AddNew then append data blocks at end_ through Allocate and record where each entry was placed.
 * Finish builds the header and index in memory and writes them at offset 0. Fail keeps only the
 * first reason, and AddOld, AddNew and Finish return false once error_ is set.
 */
#include "formats/edit/ArchiveWriter.h"

#include <algorithm>
#include <cstring>

#include "formats/archive/LittleEndian.h"
#include "formats/archive/VroFormat.h"
#include "formats/edit/IndexDigest.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Offsets and sizes are stored as 32-bit words. Allocate adds in 64 bits, so the sum is compared
// without wrapping.
constexpr uint64_t kFileLimit = 0xFFFFFFFFu;  // files of 4 GiB or more cannot be handled

}  // namespace

ArchiveWriter::ArchiveWriter(ArchiveOutput& out, Shape shape, uint32_t recordCount, bool digest, int oldFd,
                             const std::vector<Placed>& oldExtents)
    : out_(out), shape_(shape), recordCount_(recordCount), digest_(digest && recordCount != 0), oldFd_(oldFd) {
  // Extents (100, 40) and (100, 60) give one block of 60 at old offset 100. Size-0 extents get no
  // block because AddOld never looks them up.
  for (const auto& [offset, size] : oldExtents) {
    if (size == 0) continue;
    Block& block = oldBlocks_[offset];
    block.size = std::max(block.size, size);
  }
  // Data starts right after the index, plus the digest when it is kept. A lone sprite file has no
  // index, so its data starts at 0.
  end_ = shape == Shape::kLoneImg ? 0 : IndexEnd(recordCount) + (digest_ ? kVroIndexDigestSize : 0);
  names_.reserve(recordCount);
  placed_.reserve(recordCount);
}

// Keeping only the first reason stops a later failure that follows from it from hiding the cause.
bool ArchiveWriter::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  return false;
}

// Blocks follow one another without gaps, in the order of the calls.
bool ArchiveWriter::Allocate(uint32_t size, uint32_t& offset) {
  if (end_ + size > kFileLimit) return Fail(Reason(reasons::kArchiveWouldBeTooLarge));
  offset = static_cast<uint32_t>(end_);
  end_ += size;
  return true;
}

bool ArchiveWriter::Add(const VroNameField& name, uint32_t offset, uint32_t size) {
  if (names_.size() >= recordCount_) return Fail(Reason(reasons::kWriterMoreRecords));
  // The position is remembered so that Finish can point this record at the final end of the data.
  if (size == 0) empty_.push_back(placed_.size());
  names_.push_back(name);
  placed_.emplace_back(offset, size);
  return true;
}

bool ArchiveWriter::AddOld(const VroNameField& name, uint32_t offset, uint32_t size) {
  if (!error_.empty()) return false;
  if (size == 0) return Add(name, 0, 0);
  const auto found = oldBlocks_.find(offset);
  // The extent must have been given to the constructor and must fit inside its planned block.
  if (found == oldBlocks_.end() || found->second.size < size) return Fail(Reason(reasons::kWriterUnplannedExtent));
  Block& block = found->second;
  // The first record at an old offset copies the whole planned block, even if it takes less of it.
  // Later sharers only reuse newOffset.
  if (!block.written) {
    if (!Allocate(block.size, block.newOffset)) return false;
    if (!out_.CopyFrom(oldFd_, offset, block.newOffset, block.size)) return Fail(out_.LastError());
    block.written = true;
  }
  return Add(name, block.newOffset, size);
}

bool ArchiveWriter::AddNew(const VroNameField& name, const uint8_t* bytes, uint32_t size) {
  if (!error_.empty()) return false;
  uint32_t offset = 0;
  // An empty record takes no space here; Finish gives it its offset.
  if (size == 0) return Add(name, 0, 0);
  if (!Allocate(size, offset)) return false;
  if (!out_.WriteAt(offset, bytes, size)) return Fail(out_.LastError());
  return Add(name, offset, size);
}

bool ArchiveWriter::Finish() {
  if (!error_.empty()) return false;
  if (placed_.size() != recordCount_) return Fail(Reason(reasons::kWriterFewerRecords));
  // The end of the data is only known now. For example, if the data ends at 5000, every empty
  // record gets offset 5000.
  for (size_t i : empty_) placed_[i].first = static_cast<uint32_t>(end_);
  std::vector<uint8_t> head;
  if (shape_ == Shape::kArchive) {
    head.reserve(static_cast<size_t>(IndexEnd(recordCount_)) + kVroIndexDigestSize);
    head.insert(head.end(), kVroMagic.begin(), kVroMagic.end());
    AppendLe32(head, recordCount_);
    // Each index entry is offset, then size as little-endian words, then the name field, in the
    // order records were added.
    for (size_t i = 0; i < placed_.size(); ++i) {
      AppendLe32(head, placed_[i].first);
      AppendLe32(head, placed_[i].second);
      head.insert(head.end(), names_[i].begin(), names_[i].end());
    }
    if (digest_) {
      // The digest covers the header and index just built. A result of any other length counts as
      // a failure.
      const std::string digest = IndexDigest(head.data(), recordCount_);
      if (digest.size() != kVroIndexDigestSize) return Fail(Reason(reasons::kDigestCannotBeComputed));
      head.insert(head.end(), digest.begin(), digest.end());
    }
    // The index fills the room that was reserved before the first block.
    if (!out_.WriteAt(0, head.data(), head.size())) return Fail(out_.LastError());
  }
  // An archive without data ends with its index.
  if (!out_.Finish(std::max<uint64_t>(end_, head.size()), head)) return Fail(out_.LastError());
  return true;
}

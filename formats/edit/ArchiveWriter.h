#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/archive/EntryName.h"
#include "formats/edit/ArchiveOutput.h"

// The layout of every archive the editors write (rebuilds, relinks, new
// entries, new archives), written into an ArchiveOutput:
// - the header and the index, in the order the records are added, then the
//   index digest's 32 bytes when asked for (and there is a record);
// - the data blocks right behind them, without gaps, in the order of the
//   records that first need them: a record of new bytes gets a block of its
//   own; records that take bytes of the old archive at the same offset share
//   one block, as long as the largest of their sizes, each keeping its own
//   size;
// - records of size 0 point at the end of the data, where no block starts,
//   so that no later rebuild takes them for sharers of another's bytes.
// A lone sprite file is only the bytes of its one record.
//
// Records are added in index order, each with its data, so that only one
// record's new bytes need to be in memory at a time; the index goes in last.
// Every failure is final and kept in LastError().
class ArchiveWriter {
 public:
  enum class Shape { kArchive, kLoneImg };
  // One written record: where its bytes are in the new file.
  using Placed = std::pair<uint32_t, uint32_t>;  // offset, size

  // recordCount: the records that will be added; oldExtents: every (offset,
  // size) of the old archive that AddOld will be given; oldFd: the old
  // archive's file.
  ArchiveWriter(ArchiveOutput& out, Shape shape, uint32_t recordCount, bool digest, int oldFd,
                const std::vector<Placed>& oldExtents);

  // A record that takes size bytes at offset of the old archive.
  bool AddOld(const VroNameField& name, uint32_t offset, uint32_t size);
  // A record of new bytes.
  bool AddNew(const VroNameField& name, const uint8_t* bytes, uint32_t size);
  // Writes the header, the index and the digest, then finishes the output
  // (synced, size and index read back).
  bool Finish();

  // The records as written, in index order (complete after Finish).
  const std::vector<Placed>& Records() const { return placed_; }
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(std::string reason);
  // Reserves size bytes at the end of the data; false when the file would
  // reach 4 GiB.
  bool Allocate(uint32_t size, uint32_t& offset);
  bool Add(const VroNameField& name, uint32_t offset, uint32_t size);

  struct Block {
    uint32_t size = 0;  // the largest size taken at this old offset
    uint32_t newOffset = 0;
    bool written = false;
  };

  ArchiveOutput& out_;
  Shape shape_;
  uint32_t recordCount_;
  bool digest_;
  int oldFd_;
  std::map<uint32_t, Block> oldBlocks_;  // by old offset
  uint64_t end_;                         // end of the data written so far
  std::vector<VroNameField> names_;
  std::vector<Placed> placed_;
  std::vector<size_t> empty_;  // records of size 0, placed at the end
  std::string error_;
};

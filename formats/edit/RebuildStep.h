#pragma once

#include <cstdint>
#include <memory>

#include "common/stream/KaIStream.h"
#include "formats/archive/Vro.h"

// One step of a rebuild, in the new index order: an old entry kept, replaced
// or dropped, or a new entry inserted.
struct RebuildStep {
  enum class Action { kKeep, kReplace, kDrop, kInsert };
  Action action = Action::kKeep;
  // The old entry (null for kInsert); its record's name field is kept.
  const VroSubFile* entry = nullptr;
  // kKeep: the bytes of the old archive the record takes (the entry's own,
  // or another entry's for a relink).
  uint32_t offset = 0;
  uint32_t size = 0;
  // kReplace, kInsert: the new bytes (normalised before they are written).
  std::shared_ptr<KaIStream> stream;
  // kReplace: where the entry's name stands in the caller's list.
  int32_t listIndex = -1;
  // kInsert: the new record's name field.
  VroNameField name{};

  static RebuildStep Keep(const VroSubFile& e) { return {Action::kKeep, &e, e.offset, e.size, nullptr, -1, {}}; }
};

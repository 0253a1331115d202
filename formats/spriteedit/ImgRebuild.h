#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/archive/VroSubFile.h"

// The one builder of edited sprite containers. Every frame, palette and
// picture editor describes the container it wants as a plan (what each
// position of the new node table holds, and optionally a new palette section)
// and this builder writes it from the old container's bytes: header, palette
// section, node table, then (versions 2-6) the textures' data and the frames'
// data in frame order, with the node table's size in the header and, in
// version 5, the container's total size in its palette section.

// What one position of the new node table holds.
struct ImgNodePlan {
  enum class Kind {
    kKeep,   // old frame `old`: its record (and its data) copied as they are
    kLink,   // a link record to `target`
    kBlank,  // one transparent A1R5G5B5 pixel, stored
    kNew,    // a 36-byte record of `words` and its stored data `data`
  };
  Kind kind = Kind::kKeep;
  uint32_t old = 0;
  uint32_t target = 0;
  // format, type, width, height, data size, x, y, frame width, frame height
  std::array<uint32_t, 9> words{};
  std::vector<uint8_t> data;

  static ImgNodePlan Keep(uint32_t old) { return {Kind::kKeep, old, 0, {}, {}}; }
  static ImgNodePlan Link(uint32_t target) { return {Kind::kLink, 0, target, {}, {}}; }
  static ImgNodePlan Blank() { return {Kind::kBlank, 0, 0, {}, {}}; }
};

struct ImgRebuildPlan {
  std::vector<ImgNodePlan> nodes;
  // The whole new palette section (the bytes between the 32-byte header and
  // the node table); the old one is copied when unset. In version 5 its
  // total-size word is written by the builder.
  std::optional<std::vector<uint8_t>> paletteSection;
};

// Writes the container that plan describes into out (emptied first; position
// at its end afterwards). `bytes` holds the whole old container of `entry`,
// which must be parsed (version 1, 2, 4, 5 or 6). Every byte copied from the
// old container must lie inside `bytes`: a record, a frame's or a texture's
// data that does not is refused, never cut short or filled in. Also refused:
// a kept or linked position past the old frames, a new frame without data
// (its record would read as another kind), and a container of 4 GiB or more.
// On false, `error` says why and out's content is undefined.
bool BuildImgContainer(VroSubFile& entry, const std::vector<uint8_t>& bytes, const ImgRebuildPlan& plan,
                       KaMemStream& out, std::string& error);

// The plan that keeps every frame as it is.
ImgRebuildPlan KeepAllFrames(const VroSubFile& entry);

#include "formats/edit/NormalizeImg.h"

#include <cstdint>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/stream/BoundedReader.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/VroFormat.h"
#include "formats/sprite/VroImgNode.h"
#include "formats/sprite/VroImgTex.h"

namespace {

constexpr uint32_t kIndexSizeField = 16;
constexpr uint32_t kColourSize = 4;

// The changes to make, at positions of the stream as it is.
struct Changes {
  struct Word {
    uint64_t at;
    uint32_t value;
  };
  std::vector<Word> words;
  // Words inserted right after the palette count at insertAt.
  uint64_t insertAt = 0;
  std::vector<uint8_t> inserted;
};

// How many bytes of a frame's data the reader takes: stored 16-bit and
// 32-bit frames by their pixels, every other frame by its data-size word.
uint64_t ReaderDataSize(uint32_t format, uint32_t type, uint32_t width, uint32_t height, uint32_t dataSize) {
  if (type != kImgStored || dataSize == 0) return dataSize;
  const uint64_t pixels = uint64_t{width & 0xFFFF} * (height & 0xFFFF);
  if (format == kImgA1R5G5B5 || format == kImgA4R4G4B4) return pixels * 2;
  if (format == kImgA8R8G8B8) return pixels * 4;
  return dataSize;
}

bool SkipColours(BoundedReader& in, uint32_t count) {
  if (count > kImgMaxColours || uint64_t{count} * kColourSize > in.Remaining()) return false;
  in.Skip(uint64_t{count} * kColourSize);
  return true;
}

// Walks the palette section; false when the reader would refuse it or it
// does not fit.
bool WalkPalettes(BoundedReader& in, uint32_t version, Changes& changes) {
  const auto insertAfterCount = [&](std::vector<uint32_t> words) {
    changes.words.push_back({in.Position() - 4, 1});
    changes.insertAt = in.Position();
    for (uint32_t w : words) AppendLe32(changes.inserted, w);
  };
  switch (version) {
    case 4: {
      uint32_t colours = 0;
      if (!in.ReadU32(colours)) return false;
      if (colours == 0) {
        insertAfterCount({0});
        return true;
      }
      return SkipColours(in, colours);
    }
    case 5: {
      uint32_t head[3];  // textures, total size, colours
      if (!in.ReadU32s(head, 3) || !SkipColours(in, head[2])) return false;
      if (uint64_t{head[0]} * kImgTextureHeaderSize > in.Remaining()) return false;
      in.Skip(uint64_t{head[0]} * kImgTextureHeaderSize);
      return true;
    }
    case 6: {
      uint32_t palettes = 0;
      if (!in.ReadU32(palettes) || palettes > kImgMaxPalettes) return false;
      if (palettes == 0) {
        insertAfterCount({1, 0});
        return true;
      }
      for (uint32_t i = 0; i < palettes; ++i) {
        uint32_t colours = 0;
        if (!in.ReadU32(colours) || !SkipColours(in, colours)) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// Walks the frame records as the reader does; false when one does not fit.
bool WalkFrames(BoundedReader& in, uint32_t version, uint32_t frameCount, Changes& changes) {
  if (frameCount > in.Remaining() / kImgLinkRecordSize) return false;
  for (uint32_t i = 0; i < frameCount; ++i) {
    uint32_t head[2];  // format, type
    if (!in.ReadU32s(head, 2)) return false;
    if (head[0] == kImgLink) continue;
    const uint64_t sizeAt = in.Position() + 8;
    uint32_t w[7];  // width, height, data size, x, y, frame width, frame height
    if (!in.ReadU32s(w, 7)) return false;
    const uint32_t dataSize = w[2];
    if (version == 5 && dataSize == 0) {
      if (in.Remaining() < 7 * 4) return false;
      in.Skip(7 * 4);
    }
    // A single stored pixel declares 4 bytes in version 1 and 2 in version 2.
    if (w[0] == 1 && w[1] == 1 && head[0] == kImgA1R5G5B5 && head[1] == kImgStored && dataSize != 0 &&
        (version == 1 || version == 2)) {
      const uint32_t wanted = version == 1 ? 4 : 2;
      if (dataSize != wanted) changes.words.push_back({sizeAt, wanted});
    }
    if (version == 1) {
      const uint64_t inline_ = ReaderDataSize(head[0], head[1], w[0], w[1], dataSize);
      if (inline_ > in.Remaining()) return false;
      in.Skip(inline_);
    }
  }
  return true;
}

bool Apply(KaIStream& stream, const Changes& changes) {
  const uint64_t shift = changes.inserted.size();
  if (shift != 0) {
    KaMemStream tail;
    const uint32_t at = static_cast<uint32_t>(changes.insertAt);
    if (!stream.Seek(at, kSeekBegin) || !stream.ReadTo(tail, stream.GetSize() - at)) return false;
    if (!stream.Seek(at, kSeekBegin) ||
        !stream.Write(changes.inserted.data(), static_cast<uint32_t>(changes.inserted.size())) ||
        !tail.Seek(0, kSeekBegin) || !stream.WriteFrom(tail, kStreamRest))
      return false;
  }
  for (const auto& word : changes.words) {
    const uint64_t at = (shift != 0 && word.at >= changes.insertAt) ? word.at + shift : word.at;
    uint8_t bytes[4];
    StoreLe32(bytes, word.value);
    if (!stream.Seek(static_cast<uint32_t>(at), kSeekBegin) || !stream.Write(bytes, 4)) return false;
  }
  return true;
}

// The changes the container in stream needs; none for anything that the
// walk cannot follow as the reader would.
Changes Plan(KaIStream& stream) {
  Changes changes;
  const uint32_t size = stream.GetSize();
  BoundedReader in(stream, 0, size, 4096);
  uint8_t head[kImgHeaderSize];
  if (!in.Read(head, sizeof head)) return {};
  const ImgHeaderForm form = MatchImgMagic(head, sizeof head);
  if (form == ImgHeaderForm::kNone) return {};
  const uint32_t indexSize = form == ImgHeaderForm::kFormA ? LoadLe32(head + kIndexSizeField) : 0;
  const uint32_t version = LoadLe32(head + kImgVersionOffset);
  const uint32_t frameCount = LoadLe32(head + kImgVersionOffset + 4);
  if (version == 0 || version == 3 || version > 6 || frameCount == 0) return {};
  if (!WalkPalettes(in, version, changes)) return {};
  const uint64_t tableStart = in.Position();
  in.SetReadAhead(64 * 1024);
  if (!WalkFrames(in, version, frameCount, changes)) return {};
  const uint64_t tableSize = in.Position() - tableStart;
  // Versions 2 to 6 find their frame data at the table's start plus this
  // size: a size beyond the table stays, as the data is found there. One
  // short of the table puts the data inside it, where no frame can be read,
  // so nothing relies on it and it gets the table's length, as version 1
  // (whose data lies between the records) always does.
  if (form == ImgHeaderForm::kFormA && indexSize != tableSize && (version == 1 || indexSize < tableSize))
    changes.words.push_back({kIndexSizeField, static_cast<uint32_t>(tableSize)});
  // A container at the end of what 32 bits address cannot grow.
  if (uint64_t{size} + changes.inserted.size() > kStreamRest) return {};
  return changes;
}

}  // namespace

bool NormalizeImgContainer(KaIStream& stream) {
  if (!stream.Open()) return false;
  const Changes changes = Plan(stream);
  if (!changes.words.empty() || !changes.inserted.empty()) {
    if (!Apply(stream, changes)) return false;
  }
  return stream.Seek(0, kSeekBegin);
}

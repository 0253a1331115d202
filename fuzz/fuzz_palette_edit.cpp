// The palette and frame editors on arbitrary sprite containers: the input is
// the container (a lone sprite file held in memory), its last bytes also
// choose the edit. Edits that rebuild stop before the archive is written (the
// stream has no file), after the new container is built. Properties: the
// palette section a builder wrote parses again with the same frames, and a
// palette swap in place reads back swapped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"

namespace {

struct Parsed {
  bool ok = false;
  size_t frames = 0;
  std::vector<std::vector<uint32_t>> palettes;
};

Parsed Read(const std::shared_ptr<KaMemStream>& bytes) {
  Parsed p;
  Vro vro;
  if (!vro.AttachStream(bytes) || !vro.Parse() || vro.subFiles().empty()) return p;
  VroSubFile& entry = *vro.GetSubFileAt(0);
  if (!entry.EnsureImgLoaded()) return p;
  p.ok = true;
  p.frames = entry.nodes.size();
  p.palettes = entry.palettes;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* choice = data + size - 8;
  auto stream = std::make_shared<KaMemStream>();
  if (!stream->Write(data, static_cast<uint32_t>(size))) return 0;
  const Parsed before = Read(stream);
  if (!before.ok) return 0;

  Vro vro;
  if (!vro.AttachStream(stream) || !vro.Parse()) __builtin_trap();
  const std::u16string name = u"\a0";
  const std::vector<uint32_t> colours(choice[2], 0x80000000u | choice[3]);
  const std::vector<uint32_t> list = {choice[1], choice[2], choice[1]};
  const auto position = static_cast<int8_t>(choice[4]);
  switch (choice[0] % 9) {
    case 0:
      vro.ModifyPalette(name, choice[1], colours);
      break;
    case 1: {
      if (!vro.SwapPalette(name, choice[1], choice[2]) || choice[1] == choice[2]) break;
      const Parsed after = Read(stream);
      auto swapped = before.palettes;
      std::swap(swapped.at(choice[1]), swapped.at(choice[2]));
      if (!after.ok || after.palettes != swapped || after.frames != before.frames) __builtin_trap();
      break;
    }
    case 2:
      vro.CreatePalette(name, choice[1], position, colours);
      break;
    case 3:
      vro.RemovePalette(name, list);
      break;
    case 4: {
      KaMemStream section, out;
      const uint32_t count = choice[1] % 4;
      section.Write(&count, 4);
      for (uint32_t i = 0; i < count; ++i) section.Write(&i, 4);
      if (!vro.ReplacePaletteSection(out, vro.GetSubFileAt(0), section)) break;
      auto built = std::make_shared<KaMemStream>(std::move(out));
      const Parsed after = Read(built);
      if (!after.ok || after.frames != before.frames) __builtin_trap();
      break;
    }
    case 5:
      vro.CreateTextureNode(name, choice[1] % 4, position);
      break;
    case 6:
      vro.RemoveTextureNode(name, list);
      break;
    case 7:
      vro.ModifyCoords(name, list, position, choice[5], choice[6], choice[7], choice[3]);
      break;
    default:
      vro.RelinkTextureBatch(name, list, choice[5], {});
      vro.RelinkTexture(name, choice[1], choice[2]);
      vro.EmptyTexture(name, list);
      break;
  }
  return 0;
}

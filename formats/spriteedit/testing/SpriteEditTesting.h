#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"

// Helpers of the sprite editing tests: archives of sprite containers made by
// tests/edit/vro_checker.py from JSON descriptions, and the containers the
// editors write checked by the same script, which reads them from the
// format's description alone.
namespace sprite_testing {

namespace fs = std::filesystem;

// One archive item: a name and either a sprite description (JSON) or text.
struct Item {
  Item(std::string n, std::string spriteJson) : name(std::move(n)), sprite(std::move(spriteJson)) {}
  static Item Text(std::string n, std::string text) {
    Item it(std::move(n), "");
    it.text = std::move(text);
    return it;
  }
  static Item Sharing(std::string n, int earlier) {
    Item it(std::move(n), "");
    it.share = earlier;
    return it;
  }
  std::string name;
  std::string sprite;
  std::string text;
  int share = -1;  // shares the bytes of that earlier item
};

inline std::string Recipe(const std::vector<Item>& items) {
  std::string json = R"({"digest": true, "items": [)";
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    json += (i ? ", " : "") + std::string(R"({"name": ")") + it.name + "\"";
    if (!it.sprite.empty()) json += R"(, "sprite": )" + it.sprite;
    if (!it.text.empty()) json += R"(, "text": ")" + it.text + "\"";
    if (it.share >= 0) json += R"(, "share": )" + std::to_string(it.share);
    json += "}";
  }
  return json + "]}";
}

// An archive in a folder of its own, open and parsed.
struct Archive {
  testing_support::TempDir dir;
  fs::path path;
  Vro vro;
  explicit Archive(const std::vector<Item>& items) : path(dir.path() / "a.vro") {
    edit_testing::BuildArchive(path, Recipe(items));
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  }
  std::vector<uint8_t> Bytes() const { return testing_support::ReadFileBytes(path); }
  std::vector<edit_testing::Record> Records() const { return edit_testing::RecordsOf(vro, path); }
};

// Empty when record `record` of the archive (or "lone": the whole file)
// holds a sprite container as expected (the checker's sprite JSON); else what
// the checker found.
inline std::string CheckSprite(const fs::path& archive, const std::string& record, const std::string& expected) {
  std::string out;
  const int status = edit_testing::RunChecker({"sprite", archive.string(), record, expected}, &out);
  if (status == 0) return {};
  return out.empty() ? "the checker failed (" + std::to_string(status) + ")" : out;
}

// Empty when the archive at path holds `before`'s records, laid out as a
// rebuild lays them out, except that record `edited` holds whatever it holds
// now; else what the checker found.
inline std::string CheckOthersKept(const fs::path& path, std::vector<edit_testing::Record> before, size_t edited) {
  Vro now;
  if (!now.Open(Utf8ToWide(path.string())) || !now.Parse()) return "the archive does not parse: " + now.LastError();
  const auto after = edit_testing::RecordsOf(now, path);
  if (after.size() != before.size()) return "the archive has " + std::to_string(after.size()) + " records";
  before[edited].bytes = after[edited].bytes;
  before[edited].shares = -1;
  return edit_testing::CheckArchive(path, edit_testing::ExpectedLayout(true, before));
}

// The JSON of a sprite description: version, palettes (JSON list) and nodes.
inline std::string Sprite(uint32_t version, const std::vector<std::string>& nodes, const std::string& palettes = "[]",
                          const std::string& textures = "[]") {
  std::string json = "{\"version\": " + std::to_string(version) + ", \"form\": \"" + (version == 1 ? "B" : "A") +
                     "\", \"palettes\": " + palettes + ", \"textures\": " + textures + ", \"nodes\": [";
  for (size_t i = 0; i < nodes.size(); ++i) json += (i ? ", " : "") + nodes[i];
  return json + "]}";
}

inline std::string Link(uint32_t target) { return "{\"link\": " + std::to_string(target) + "}"; }

// A frame record as JSON; pixels in hex (the bytes a reader delivers).
inline std::string Frame(uint32_t format, uint32_t type, uint32_t width, uint32_t height, int32_t x, int32_t y,
                         uint32_t fw, uint32_t fh, const std::string& pixels) {
  return "{\"format\": " + std::to_string(format) + ", \"type\": " + std::to_string(type) +
         ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"fw\": " + std::to_string(fw) +
         ", \"fh\": " + std::to_string(fh) + ", \"pixels\": \"" + pixels + "\"}";
}

// The frame that EmptyTexture and CreateTextureNode write.
inline std::string Blank() { return Frame(14, 5, 1, 1, 0, 0, 0, 0, "0000"); }

}  // namespace sprite_testing

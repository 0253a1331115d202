#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"

// The files of tests/fixtures/vro_fixtures.py and what its manifest says a
// correct reader finds in them.
namespace formats_testing {

// One manifest line: its kind ("file", "entry", "img", "palette", ...), its
// first word after the kind, and its key=value fields.
struct ManifestLine {
  std::string kind;
  std::string id;
  std::map<std::string, std::string> fields;

  uint64_t Number(const std::string& key) const;
  int64_t Signed(const std::string& key) const;
  const std::string& Text(const std::string& key) const;
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

struct ImgExpectation {
  ManifestLine line;
  std::vector<ManifestLine> palettes, textures, nodes;
};

struct EntryExpectation {
  ManifestLine line;
  std::u16string name;  // decoded from the manifest's hex of UTF-8
  std::unique_ptr<ImgExpectation> img;
};

struct FileExpectation {
  ManifestLine line;
  std::vector<EntryExpectation> entries;
};

class Fixtures {
 public:
  // The fixtures, written by the build (target zan_formats_fixtures) and read
  // only, so test programs may share them.
  static const Fixtures& Get();

  static std::filesystem::path Path(const std::string& name) { return std::filesystem::path(ZAN_FORMATS_FIXTURES) / name; }
  static std::u16string WidePath(const std::string& name);
  const FileExpectation& File(const std::string& name) const;
  const std::map<std::string, FileExpectation>& Files() const { return files_; }

 private:
  Fixtures();
  std::map<std::string, FileExpectation> files_;
};

// Hex digits to UTF-16 through UTF-8 (the manifest's form of names).
std::u16string NameFromHex(const std::string& hex);

}  // namespace formats_testing

/*
 * Loads the fixture manifest once and answers lookups from it. Each line splits into a kind, an id
 * and key=value fields; the lines build a tree where a file holds entries and an entry may hold an
 * img expectation with palette, texture and node lines. The map is filled once on the first Get
 * and only read afterwards, and missing fixtures or fields throw std::runtime_error.
 */
#include "formats/testing/Fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text/Utf.h"

namespace formats_testing {

// Throws through Text when the key is missing, and through std::stoull when the value is not a
// number.
uint64_t ManifestLine::Number(const std::string& key) const { return std::stoull(Text(key)); }

int64_t ManifestLine::Signed(const std::string& key) const { return std::stoll(Text(key)); }

const std::string& ManifestLine::Text(const std::string& key) const {
  const auto it = fields.find(key);
  if (it == fields.end()) throw std::runtime_error("manifest line " + kind + " " + id + " has no " + key);
  return it->second;
}

std::u16string Fixtures::WidePath(const std::string& name) { return Utf8ToWide(Path(name).string()); }

std::u16string NameFromHex(const std::string& hex) {
  std::string bytes;
  // Reads two hex digits at a time, e.g. "4142" gives "AB"; a trailing odd digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return Utf8ToWide(bytes);
}

namespace {

// Words after the id that contain no '=' are dropped.
ManifestLine ParseLine(const std::string& text) {
  std::istringstream words(text);
  ManifestLine line;
  words >> line.kind >> line.id;
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    if (eq != std::string::npos) line.fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return line;
}

}  // namespace

// The line order carries the structure: an entry attaches to the latest file, an img to that
// file's last entry, and palette, texture and node lines to the latest img, so the manifest must
// name each parent before its children.
Fixtures::Fixtures() {
  std::ifstream manifest(Path("manifest.txt"));
  FileExpectation* file = nullptr;
  ImgExpectation* img = nullptr;
  for (std::string text; std::getline(manifest, text);) {
    if (text.empty()) continue;
    ManifestLine line = ParseLine(text);
    if (line.kind == "file") {
      // A repeated file id reuses the same element, so its entries accumulate.
      file = &files_[line.id];
      file->line = std::move(line);
      img = nullptr;
    } else if (line.kind == "entry") {
      auto& entry = file->entries.emplace_back();
      entry.name = NameFromHex(line.Text("name"));
      entry.line = std::move(line);
      img = nullptr;
    } else if (line.kind == "img") {
      file->entries.back().img = std::make_unique<ImgExpectation>();
      img = file->entries.back().img.get();
      img->line = std::move(line);
    } else if (line.kind == "palette") {
      img->palettes.push_back(std::move(line));
    } else if (line.kind == "texture") {
      img->textures.push_back(std::move(line));
    } else if (line.kind == "node") {
      img->nodes.push_back(std::move(line));
    }
  }
  // A missing manifest file reads as empty, so it also ends here.
  if (files_.empty()) throw std::runtime_error("the fixture manifest is empty");
}

const Fixtures& Fixtures::Get() {
  // Built on the first call; a constructor that throws leaves it unbuilt, and the next call tries
  // again.
  static const Fixtures fixtures;
  return fixtures;
}

const FileExpectation& Fixtures::File(const std::string& name) const {
  const auto it = files_.find(name);
  if (it == files_.end()) throw std::runtime_error("no fixture " + name);
  return it->second;
}

}  // namespace formats_testing

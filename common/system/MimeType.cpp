/*
 * Maps file name extensions to MIME types through two MimeTable objects: a built-in table of web
 * types and one parsed from /etc/mime.types. GetMimeType builds both once, takes the extension
 * from the name, and looks in the built-in table before the system one, so the built-in entry wins
 * when both know an extension. Entries live in a map ordered by NoCaseLessW, so lookups ignore
 * case. Because Add uses emplace, the first type added for an extension stays.
 */
#include "common/system/MimeType.h"

#include <algorithm>
#include <sstream>

#include "common/path/PathSplit.h"
#include "common/system/ReadSmallFile.h"
#include "common/text/Utf.h"

namespace {

// 1 << 20 is 1,048,576 bytes, the most ReadSmallFile is allowed to read.
constexpr size_t kMaxSystemTable = 1 << 20;

// The types a page of the program's UI is made of, as browsers expect them.
constexpr const char* kWebTypes[][2] = {
    {"html", "text/html"},        {"htm", "text/html"},          {"css", "text/css"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},    {"json", "application/json"},
    {"map", "application/json"},  {"xml", "text/xml"},           {"txt", "text/plain"},
    {"csv", "text/csv"},          {"png", "image/png"},          {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},      {"svg", "image/svg+xml"},      {"webp", "image/webp"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
    {"otf", "font/otf"},          {"eot", "application/vnd.ms-fontobject"},
    {"mp3", "audio/mpeg"},        {"ogg", "audio/ogg"},          {"wav", "audio/wav"},
    {"mp4", "video/mp4"},         {"webm", "video/webm"},        {"wasm", "application/wasm"},
    {"zip", "application/zip"},   {"pdf", "application/pdf"},    {"swf", "application/x-shockwave-flash"},
};

MimeTable BuildWebTable() {
  MimeTable table;
  for (const auto& [extension, type] : kWebTypes) table.Add(extension, type);
  return table;
}

MimeTable ReadSystemTable() {
  MimeTable table;
  std::string text;
  // The text is parsed only when ReadSmallFile returns 0. Otherwise this table stays empty and
  // only the web types answer.
  if (ReadSmallFile("/etc/mime.types", kMaxSystemTable, text) == 0) table.Parse(text);
  return table;
}

std::u16string Extension(std::u16string_view name) {
  std::u16string text(name);
  if (text.find(u"://") != std::u16string::npos) text.resize(std::min(text.find_first_of(u"?#"), text.size()));
  return GetPathExt(text);
}

}  // namespace

void MimeTable::Parse(std::string_view text) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // The comment part is dropped before the words are split. A line with no words, or whose first
    // word lacks '/', is skipped. A trailing '\r' counts as white space to >>.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string type, extension;
    if (!(words >> type) || type.find('/') == std::string::npos) continue;
    while (words >> extension) Add(extension, type);
  }
}

void MimeTable::Add(std::string_view extension, std::string_view type) {
  // emplace does nothing when an equal key, ignoring case, already exists, so the first type for
  // an extension stays.
  types_.emplace(Utf8ToWide(extension), type);
}

const std::string* MimeTable::Find(std::u16string_view extension) const {
  const auto found = types_.find(extension);
  return found == types_.end() ? nullptr : &found->second;
}

bool GetMimeType(std::u16string_view name, std::u16string& out) {
  // Function-local statics are built once, on the first call, and C++ makes their initialisation
  // thread-safe.
  static const MimeTable web = BuildWebTable();
  static const MimeTable system = ReadSystemTable();
  // Cleared first so that every false return leaves out empty.
  out.clear();
  const std::u16string extension = Extension(name);
  if (extension.empty()) return false;
  const std::string* type = web.Find(extension);
  if (!type) type = system.Find(extension);
  if (!type) return false;
  out = Utf8ToWide(*type);
  return true;
}

/*
 * Stores string values under registry-style keys in a text file: "[ROOT\key]" headers, each
 * followed by "name"="value" lines, with "@" for the empty name. RegistryStore reads the whole
 * file into a Document, finds or edits sections there and writes the text back. Every change runs
 * through Change, which waits up to five seconds for a named lock, loads, applies the edit and
 * replaces the file; reads load without that lock. Lines the parser does not understand, and
 * sections of other roots, are kept as text and written back unchanged. The Reg* functions each
 * use a store at the default path.
 */
#include "common/system/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileOps.h"
#include "common/system/HomeFolder.h"
#include "common/system/NamedLock.h"
#include "common/system/NativePath.h"
#include "common/system/ReadSmallFile.h"
#include "common/text/NoCaseCompare.h"

namespace {

using namespace std::chrono_literals;

// 1 MiB, the largest file read or written.
constexpr size_t kMaxFileBytes = 1 << 20;
// Limits in UTF-16 units: the whole key path, one part between backslashes, a value name and a
// value text.
constexpr size_t kMaxKeyUnits = 1024;
constexpr size_t kMaxKeyPartUnits = 255;
constexpr size_t kMaxNameUnits = 16383;
constexpr size_t kMaxValueUnits = 32767;
// How long Change waits for another process to release the settings lock.
constexpr auto kLockWait = 5000ms;
constexpr char16_t kLockName[] = u"Movra_Registry";

// The only roots handled; a header naming any other root leaves its section unknown.
constexpr struct {
  RegRoot root;
  const char16_t* name;
} kRoots[] = {{RegRoot::kCurrentUser, u"HKEY_CURRENT_USER"}, {RegRoot::kClassesRoot, u"HKEY_CLASSES_ROOT"}};

std::u16string_view RootName(RegRoot root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.name;
  // Empty for a root not in kRoots.
  return {};
}

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Empty when key is a usable key path, else the reason.
std::string CheckKey(std::u16string_view key) {
  if (key.empty()) return "a key path is needed";
  if (key.size() > kMaxKeyUnits) return "the key path is too long";
  // Walks the parts between backslashes; the loop runs while start <= size so the part after the
  // last backslash is checked too. For "a\b" the parts are "a" then "b" and start ends at 4; for
  // "a\" the second part is empty and refused.
  size_t start = 0;
  while (start <= key.size()) {
    const size_t end = std::min(key.find(u'\\', start), key.size());
    const std::u16string_view part = key.substr(start, end - start);
    if (part.empty()) return "the key path has an empty part";
    if (part.size() > kMaxKeyPartUnits) return "a part of the key path is too long";
    for (char16_t c : part)
      if (IsControl(c)) return "the key path holds a control character";
    start = end + 1;
  }
  return {};
}

// A quoted text with the escapes of the file format.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  std::u16string plain;
  const auto flush = [&] {
    out += WideToUtf8(plain);
    plain.clear();
  };
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    const char* escape = c == u'\\' ? "\\\\" : c == u'"' ? "\\\"" : c == u'\n' ? "\\n" : c == u'\r' ? "\\r"
                       : c == u'\t' ? "\\t" : nullptr;
    if (escape) {
      flush();
      out += escape;
    } else if (IsHighSurrogate(c) && k + 1 < text.size() && IsLowSurrogate(text[k + 1])) {
      plain += c;
      plain += text[++k];
    } else if (IsControl(c) || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      flush();
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    } else {
      plain += c;
    }
  }
  flush();
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of rest and moves rest past it.
bool Unquote(std::string_view& rest, std::u16string& out) {
  if (rest.empty() || rest[0] != '"') return false;
  out.clear();
  size_t k = 1;
  // plainStart marks where the current run of unescaped UTF-8 begins, so each run is converted in
  // one piece when an escape or the closing quote ends it.
  size_t plainStart = 1;
  const auto flush = [&](size_t end) { out += Utf8ToWide(rest.substr(plainStart, end - plainStart)); };
  while (k < rest.size()) {
    const char c = rest[k];
    if (c == '"') {
      flush(k);
      rest.remove_prefix(k + 1);
      return true;
    }
    if (c != '\\') {
      ++k;
      continue;
    }
    flush(k);
    // A backslash as the last byte leaves no escape letter, so the text is refused.
    if (k + 1 >= rest.size()) return false;
    const char e = rest[k + 1];
    k += 2;
    if (e == '\\' || e == '"') out += static_cast<char16_t>(e);
    else if (e == 'n') out += u'\n';
    else if (e == 'r') out += u'\r';
    else if (e == 't') out += u'\t';
    else if (e == 'u' && k + 4 <= rest.size()) {
      unsigned unit = 0;
      for (int d = 0; d < 4; ++d) {
        const int digit = HexDigit(rest[k++]);
        if (digit < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(digit);
      }
      out += static_cast<char16_t>(unit);
    } else {
      return false;
    }
    plainStart = k;
  }
  // Reaching the end with no closing quote fails.
  return false;
}

// Skips spaces, tabs and CR, so a CR left from a CRLF line end is ignored.
void SkipBlanks(std::string_view& rest) {
  while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r')) rest.remove_prefix(1);
}

struct Value {
  std::u16string name;
  std::u16string value;
};

// A line of the form @="value" or "name"="value".
std::optional<Value> ParseValueLine(std::string_view line) {
  Value v;
  SkipBlanks(line);
  // "@" stands for the empty name, as ValueLine writes it.
  if (!line.empty() && line[0] == '@') line.remove_prefix(1);
  else if (!Unquote(line, v.name)) return std::nullopt;
  SkipBlanks(line);
  if (line.empty() || line[0] != '=') return std::nullopt;
  line.remove_prefix(1);
  SkipBlanks(line);
  if (!Unquote(line, v.value)) return std::nullopt;
  SkipBlanks(line);
  // Anything after the value other than blanks makes the line no value line.
  if (!line.empty()) return std::nullopt;
  return v;
}

std::string ValueLine(std::u16string_view name, std::u16string_view value) {
  return (name.empty() ? std::string("@") : Quote(name)) + "=" + Quote(value);
}

// One line of a section with its text kept verbatim; value is set only for a parsed value line in
// a known section.
struct Line {
  std::string text;
  std::optional<Value> value;
};

// header is kept as read, so Text writes it back unchanged.
struct Section {
  std::string header;
  bool known = false;  // a key of a root this store handles
  RegRoot root = RegRoot::kCurrentUser;
  std::u16string key;
  std::vector<Line> lines;
};

// Sets known, root and key when the header reads "[ROOT\key]" with a root of kRoots in any letter
// case and a key CheckKey accepts; otherwise the section stays unknown. A header with no
// backslash, such as "[HKEY_CURRENT_USER]", never becomes known.
void ParseHeader(Section& section) {
  std::string_view text = section.header;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() < 2 || text.back() != ']') return;
  const std::u16string inner = Utf8ToWide(text.substr(1, text.size() - 2));
  const size_t slash = inner.find(u'\\');
  if (slash == std::u16string::npos) return;
  const std::u16string_view rootName = std::u16string_view(inner).substr(0, slash);
  for (const auto& r : kRoots) {
    if (CompareNoCaseW(rootName, r.name) != 0) continue;
    section.key = inner.substr(slash + 1);
    section.known = CheckKey(section.key).empty();
    section.root = r.root;
  }
}

// True when candidate lies below key: longer, with a backslash just after key's length and the
// same prefix in any case. "A\B" is under "A", "AB" is not.
bool IsSubKey(std::u16string_view candidate, std::u16string_view key) {
  return candidate.size() > key.size() && candidate[key.size()] == u'\\' &&
         CompareNoCaseW(candidate.substr(0, key.size()), key) == 0;
}

}  // namespace

// The whole file as parsed: the lines before the first header, then each section with its lines.
struct RegistryStore::Document {
  std::vector<std::string> preamble;
  std::vector<Section> sections;

  // Splits on '\n'; a line starting with '[' opens a section, lines before any header go to
  // preamble, and later ones join the last section.
  void Parse(std::string_view text) {
    while (!text.empty()) {
      const size_t end = std::min(text.find('\n'), text.size());
      std::string line(text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
      if (!line.empty() && line[0] == '[') {
        Section& section = sections.emplace_back();
        section.header = std::move(line);
        ParseHeader(section);
      } else if (sections.empty()) {
        preamble.push_back(std::move(line));
      } else {
        // Only known sections get their lines parsed as values; the others keep the text alone.
        std::optional<Value> value = sections.back().known ? ParseValueLine(line) : std::nullopt;
        sections.back().lines.push_back({std::move(line), std::move(value)});
      }
    }
  }

  // Every line gets a '\n', so a file whose last line had none gains one on rewrite.
  std::string Text() const {
    std::string text;
    for (const std::string& line : preamble) text += line + "\n";
    for (const Section& section : sections) {
      text += section.header + "\n";
      for (const Line& line : section.lines) text += line.text + "\n";
    }
    return text;
  }

  // Matches the key in any letter case and returns the first such section.
  Section* Find(RegRoot root, std::u16string_view key) {
    for (Section& section : sections)
      if (section.known && section.root == root && CompareNoCaseW(section.key, key) == 0) return &section;
    return nullptr;
  }

  // The key's section, made (with those of the keys above it) when missing.
  Section& Make(RegRoot root, std::u16string_view key) {
    // Makes each ancestor first, so "A\B\C" yields sections for "A", "A\B" and "A\B\C" in that
    // order, each added only when Find misses it. New sections go at the end of the file.
    for (size_t end = key.find(u'\\'); end != std::u16string_view::npos; end = key.find(u'\\', end + 1))
      Make(root, key.substr(0, end));
    if (Section* found = Find(root, key)) return *found;
    Section& section = sections.emplace_back();
    section.header = "[" + WideToUtf8(RootName(root)) + "\\" + WideToUtf8(key) + "]";
    section.known = true;
    section.root = root;
    section.key = key;
    return section;
  }
};

// Keeps the reason for LastError and returns false, so callers can write return Fail(...).
bool RegistryStore::Fail(std::string reason) {
  error_ = std::move(reason);
  return false;
}

// The folder XdgFolder gives for XDG_CONFIG_HOME or .config, plus a file name; empty when there is
// no folder, which Load then reports.
std::u16string RegistryStore::DefaultPath() {
  const std::string folder = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (folder.empty()) return {};
  return Utf8ToWide(WithTrailingSlash(folder) + "Movra/Zan_Carvester.conf");
}

bool RegistryStore::Load(Document& document) {
  if (path_.empty()) return Fail("there is no place for the settings (no home folder)");
  const std::string native = NativePath(path_);
  std::string text;
  const int error = ReadSmallFile(native, kMaxFileBytes, text);
  // A missing file leaves the document empty, so the first write creates it.
  if (error == ENOENT) return true;
  if (error == EFBIG) return Fail(native + " is larger than 1 MiB, which no settings file is");
  if (error != 0) return Fail("cannot read " + native + ": " + std::strerror(error));
  document.Parse(text);
  return true;
}

bool RegistryStore::Change(const std::function<bool(Document&)>& change) {
  NamedLock lock;
  // The lock is taken before Load, so the file is read, changed and written while another Change
  // waits for it.
  switch (lock.Acquire(kLockName, kLockWait)) {
    case NamedLock::Result::kAcquired: break;
    case NamedLock::Result::kBusy: return Fail("the settings stay locked by another process");
    case NamedLock::Result::kFailed: return Fail(lock.LastError());
  }
  Document document;
  // change returns false only after calling Fail, which has already set the reason.
  if (!Load(document) || !change(document)) return false;
  const std::string text = document.Text();
  // Checked before writing, so the file never grows past what Load will read back.
  if (text.size() > kMaxFileBytes) return Fail("the settings would grow beyond 1 MiB");
  if (!CreateParentFolder(path_))
    return Fail("cannot create the folder of " + NativePath(path_) + ": " + std::strerror(errno));
  const auto write = [&](KaBaseFileStream& out, std::string&) {
    return out.Write(text.data(), static_cast<uint32_t>(text.size()));
  };
  std::string why;
  // The new content reaches the file through the write callback that ReplaceFileSafely calls.
  if (!ReplaceFileSafely(path_, write, {}, &why)) return Fail(why);
  return true;
}

// The limits are checked before the lock is taken.
bool RegistryStore::WriteString(RegRoot root, std::u16string_view key, std::u16string_view name,
                                std::u16string_view value) {
  if (std::string bad = CheckKey(key); !bad.empty()) return Fail(bad);
  if (name.size() > kMaxNameUnits) return Fail("the value name is too long");
  if (value.size() > kMaxValueUnits) return Fail("the value is too long");
  return Change([&](Document& document) {
    Section& section = document.Make(root, key);
    Line line{ValueLine(name, value), Value{std::u16string(name), std::u16string(value)}};
    // Replaces the first line whose name matches in any case, keeping its position; otherwise the
    // value goes to the end of the section.
    for (Line& old : section.lines) {
      if (!old.value || CompareNoCaseW(old.value->name, name) != 0) continue;
      old = std::move(line);
      return true;
    }
    section.lines.push_back(std::move(line));
    return true;
  });
}

std::optional<std::u16string> RegistryStore::ReadString(RegRoot root, std::u16string_view key,
                                                        std::u16string_view name) {
  // Clears the last error first, so a found value leaves LastError empty.
  error_.clear();
  Document document;
  if (!Load(document)) return std::nullopt;
  const Section* section = document.Find(root, key);
  if (!section) {
    Fail("no such key");
    return std::nullopt;
  }
  for (const Line& line : section->lines)
    if (line.value && CompareNoCaseW(line.value->name, name) == 0) return line.value->value;
  Fail("no such value");
  return std::nullopt;
}

bool RegistryStore::DeleteKey(RegRoot root, std::u16string_view key) {
  if (std::string bad = CheckKey(key); !bad.empty()) return Fail(bad);
  return Change([&](Document& document) {
    const Section* section = document.Find(root, key);
    if (!section) return Fail("no such key");
    // Refuses while any known section of the same root lies below key, so a delete never leaves
    // sub-keys without their parent.
    for (const Section& other : document.sections)
      if (other.known && other.root == root && IsSubKey(other.key, key)) return Fail("the key has sub-keys");
    // Removes by address, so only the section Find returned goes, even when another one has the
    // same key in another letter case.
    std::erase_if(document.sections, [&](const Section& s) { return &s == section; });
    return true;
  });
}

// Each call builds a store on DefaultPath; why is filled only on failure and only when it is not
// null.
bool RegWriteString(RegRoot root, std::u16string_view subKey, std::u16string_view valueName,
                    std::u16string_view value, std::string* why) {
  RegistryStore store(RegistryStore::DefaultPath());
  const bool written = store.WriteString(root, subKey, valueName, value);
  if (!written && why) *why = store.LastError();
  return written;
}

std::optional<std::u16string> RegReadString(RegRoot root, std::u16string_view subKey, std::u16string_view valueName,
                                            std::string* why) {
  RegistryStore store(RegistryStore::DefaultPath());
  std::optional<std::u16string> value = store.ReadString(root, subKey, valueName);
  if (!value && why) *why = store.LastError();
  return value;
}

bool RegDeleteClassKey(std::u16string_view subKey, std::string* why) {
  RegistryStore store(RegistryStore::DefaultPath());
  const bool deleted = store.DeleteKey(RegRoot::kClassesRoot, subKey);
  if (!deleted && why) *why = store.LastError();
  return deleted;
}

/*
 * Associates a file extension with a command on a freedesktop desktop, and undoes that
 * association. SetFileAssociation checks the extension and derives the paths for it, then
 * registers the command or, when the command is empty, unregisters. Registering records the
 * extension, command and icon under class keys and turns the command into an Exec line. It then
 * reuses a MIME type the database already has or installs its own package, writes the entry, and
 * puts it first in mimeapps.list. Unregistering deletes those keys, the entry, the package and
 * every mention of the entry in mimeapps.list.
 */
#include "host/desktop/FileAssociation.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/system/FileOps.h"
#include "common/system/NativePath.h"
#include "common/system/Process.h"
#include "common/system/ReadSmallFile.h"
#include "common/system/Registry.h"
#include "common/text/Utf.h"
#include "host/desktop/DesktopFiles.h"

namespace file_association {
namespace {

constexpr size_t kMaxListBytes = 1 << 20;
constexpr size_t kMaxGlobsBytes = 16 << 20;
// Only the lines under these three headers are rewritten; every other section of mimeapps.list is
// copied through unchanged.
constexpr std::string_view kDefaultSection = "[Default Applications]";
constexpr std::string_view kAddedSection = "[Added Associations]";
constexpr std::string_view kRemovedSection = "[Removed Associations]";

// Splits at '\n' without keeping it; a final newline adds no empty last line, while blank lines
// inside are kept, so a rewrite preserves them.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Drops blanks and empty items, so "a.desktop; ;b.desktop;" gives two items.
std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> items;
  while (!value.empty()) {
    const size_t end = value.find(';');
    const std::string_view item = Trimmed(value.substr(0, end));
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return items;
}

// Each item gets a trailing ';', the form the desktop lists use; no items give an empty string.
std::string JoinList(const std::vector<std::string>& items) {
  std::string value;
  for (const std::string& item : items) value += item + ';';
  return value;
}

bool IsAssociationSection(std::string_view line) {
  return line == kDefaultSection || line == kAddedSection || line == kRemovedSection;
}

// The key of a "key=value" line; empty for anything else.
std::string_view KeyOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : Trimmed(line.substr(0, eq));
}

// Rewrites the value lists of the association sections with change (given
// the section and the key's items; it may empty them); keys whose list ends
// up empty go. addTo: sections that must end up holding key, made when
// missing, with change applied to an empty list there.
using ListChange = std::function<void(std::string_view section, std::vector<std::string>& items)>;

// Walks the list once. Headers close the previous section and are copied, as are lines outside the
// association sections, lines without '=' and lines for another key. A matched line is rewritten
// only when change altered its items, so untouched lines keep their spacing; a list that change
// empties drops the line.
std::string RewriteLists(std::string_view list, std::string_view key, const std::vector<std::string_view>& addTo,
                         const ListChange& change) {
  std::string out;
  std::string_view section;
  std::vector<std::string_view> seen;  // addTo sections where key was found
  // At the end of a section that is in addTo but never showed the key, a key line built from an
  // empty list is added before the next header; seen keeps this from happening twice.
  const auto finishSection = [&] {
    if (std::ranges::find(addTo, section) == addTo.end() || std::ranges::find(seen, section) != seen.end()) return;
    std::vector<std::string> items;
    change(section, items);
    if (!items.empty()) out += std::string(key) + '=' + JoinList(items) + '\n';
    seen.push_back(section);
  };
  for (const std::string_view rawLine : Lines(list)) {
    const std::string_view line = Trimmed(rawLine);
    if (!line.empty() && line.front() == '[') {
      finishSection();
      section = line;
      out += std::string(rawLine) + '\n';
      continue;
    }
    const std::string_view lineKey = KeyOf(line);
    // An empty key matches every key in the association sections, which is how WithoutApplication
    // reaches all types.
    if (!IsAssociationSection(section) || lineKey.empty() || (!key.empty() && lineKey != key)) {
      out += std::string(rawLine) + '\n';
      continue;
    }
    const std::vector<std::string> before = SplitList(line.substr(line.find('=') + 1));
    std::vector<std::string> items = before;
    change(section, items);
    // The section is marked even when its list ends up empty, so its end does not add the key a
    // second time.
    if (std::ranges::find(addTo, section) != addTo.end()) seen.push_back(section);
    if (items == before) {
      out += std::string(rawLine) + '\n';
    } else if (!items.empty()) {
      out += std::string(lineKey) + '=' + JoinList(items) + '\n';
    }
  }
  // The last section has no header after it, so it is closed here.
  finishSection();
  // An addTo section missing from the file entirely is appended with its own header.
  for (const std::string_view wanted : addTo) {
    if (std::ranges::find(seen, wanted) != seen.end()) continue;
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += std::string(wanted) + '\n';
    section = wanted;
    finishSection();
  }
  return out;
}

// Every copy of id goes, so no duplicate stays behind the one WithDefaultApplication puts in
// front.
void Remove(std::vector<std::string>& items, std::string_view id) {
  std::erase_if(items, [&](const std::string& item) { return item == id; });
}

// One argument of a command line as the desktop entry's command wants it,
// before the entry's own escaping; nothing for an argument it cannot hold.
std::optional<std::string> ExecArgument(const std::string& argument, bool quoted, bool& namesFile) {
  // An argument made only of %1, %L or %l is the file itself: it becomes the desktop code %f and
  // marks the file as named.
  if (argument == "%1" || argument == "%L" || argument == "%l") {
    namesFile = true;
    return "%f";
  }
  // %* is dropped; ExecLine skips the empty result.
  if (argument == "%*") return "";
  std::string out;
  for (size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    // %1 or %L inside a longer argument is kept only when that argument was not quoted, needs no
    // quoting and no file was named before; "--file=%1" becomes "--file=%f", and anything else
    // gives nothing.
    if (c == '%' && i + 1 < argument.size() && (argument[i + 1] == '1' || argument[i + 1] == 'L')) {
      if (quoted || namesFile || argument.find_first_of(desktop_files::kExecReserved) != std::string::npos) return std::nullopt;
      namesFile = true;
      out += "%f";
      ++i;
      continue;
    }
    // Any other '%' is doubled so the desktop reads it as a literal percent sign.
    if (c == '%') {
      out += "%%";
      continue;
    }
    out += c;
  }
  // The result is quoted when it holds a reserved character; a %f kept inside it never does,
  // because of the check above.
  return desktop_files::ExecArgument(out);
}

}  // namespace

// Double quotes group text and mark the argument as quoted, and spaces or tabs outside quotes
// separate arguments. For example, "/opt/a b/run" %1 yields "/opt/a b/run" %f: the first word is
// requoted for its space and %1 becomes the file code.
std::string ExecLine(std::u16string_view command, std::string* why) {
  const auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return std::string();
  };
  struct Argument {
    std::string text;
    bool quoted = false;
  };
  std::vector<Argument> arguments;
  std::optional<Argument> current;
  bool inQuotes = false;
  for (const char c : WideToUtf8(command)) {
    if (c == '"') {
      if (!current) current.emplace();
      current->quoted = true;
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes && (c == ' ' || c == '\t')) {
      if (current) arguments.push_back(std::move(*current));
      current.reset();
      continue;
    }
    // An entry value is a single line, so line breaks and NUL are refused rather than escaped.
    if (c == '\0' || c == '\n' || c == '\r') return fail("the command holds a line break or a NUL character");
    if (!current) current.emplace();
    current->text += c;
  }
  if (current) arguments.push_back(std::move(*current));
  // An empty first word, such as a lone "", names no program either.
  if (arguments.empty() || arguments.front().text.empty()) return fail("the command names no program");

  std::string line;
  bool namesFile = false;
  for (const Argument& argument : arguments) {
    const std::optional<std::string> written = ExecArgument(argument.text, argument.quoted, namesFile);
    if (!written) return fail("the command names the file inside a longer argument that the desktop cannot pass");
    // Only %* yields an empty result here; an empty quoted argument comes back as "" and is kept.
    if (written->empty()) continue;
    if (!line.empty()) line += ' ';
    line += *written;
  }
  // Without a file placeholder the file is appended last, so /usr/bin/viewer becomes
  // /usr/bin/viewer %f.
  if (!namesFile) line += " %f";
  // Escaping comes after quoting, so a backslash that quoting added is doubled too: a$b becomes
  // "a\$b", and then "a\\$b".
  return desktop_files::EscapeValue(line);
}

// With "[Default Applications]\ntext/x-a=old.desktop;\n" and id new.desktop, the line becomes
// text/x-a=new.desktop;old.desktop; and an "[Added Associations]" section holding
// text/x-a=new.desktop; is appended.
std::string WithDefaultApplication(std::string_view list, std::string_view mimeType, std::string_view desktopId) {
  return RewriteLists(list, mimeType, {kDefaultSection, kAddedSection},
                      [&](std::string_view section, std::vector<std::string>& items) {
                        Remove(items, desktopId);
                        // In the removed section the id is only taken out, so the type is no
                        // longer listed as refused for it.
                        if (section != kRemovedSection) items.insert(items.begin(), std::string(desktopId));
                      });
}

// With no key and no addTo, the id leaves every key of the three sections, and keys left empty
// disappear.
std::string WithoutApplication(std::string_view list, std::string_view desktopId) {
  return RewriteLists(list, {}, {}, [&](std::string_view, std::vector<std::string>& items) { Remove(items, desktopId); });
}

}  // namespace file_association

namespace {

using namespace file_association;
using namespace desktop_files;

// The extension in lower case, without its leading '.'; nothing when it
// cannot name files and entries (empty, or other characters than letters,
// digits and "._+-").
std::optional<std::string> ExtensionName(std::u16string_view extension) {
  // One leading dot is allowed and dropped: ".VRO" gives "vro", while ".", "..x" and "" are
  // refused.
  if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
  if (extension.empty() || extension.front() == u'.') return std::nullopt;
  std::string name;
  for (const char16_t c : extension) {
    const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                         c == u'.' || c == u'_' || c == u'+' || c == u'-';
    if (!allowed) return std::nullopt;
    name += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
  }
  return name;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The type that the MIME database gives "*.<ext>" (the heaviest glob of
// the first folder that has one); empty when none does.
std::string KnownMimeType(const XdgFolders& folders, const std::string& ext) {
  // The user's data home is searched before the system folders; the first folder with any match
  // decides, whatever later folders weigh.
  std::vector<std::string> dirs{folders.dataHome};
  dirs.insert(dirs.end(), folders.dataDirs.begin(), folders.dataDirs.end());
  const std::string glob = "*." + ext;
  for (const std::string& dir : dirs) {
    std::string text;
    if (dir.empty() || ReadSmallFile(WithTrailingSlash(dir) + "mime/globs2", kMaxGlobsBytes, text) != 0) continue;
    int bestWeight = -1;
    std::string best;
    for (const std::string_view line : Lines(text)) {
      if (line.empty() || line.front() == '#') continue;
      const size_t first = line.find(':');
      const size_t second = line.find(':', first + 1);
      if (first == std::string_view::npos || second == std::string_view::npos) continue;
      const std::string_view type = line.substr(first + 1, second - first - 1);
      // A globs2 line is weight:type:pattern, possibly with more colon fields, so the pattern ends
      // at the next colon or at the end of the line.
      const std::string_view pattern = line.substr(second + 1, line.find(':', second + 1) - second - 1);
      // The comparison ignores case, so "*.VRO" in the database also matches; __NOGLOBS__ lines
      // are skipped.
      if (!EqualNoCase(pattern, glob) || type == "__NOGLOBS__") continue;
      const int weight = std::atoi(std::string(line.substr(0, first)).c_str());
      // A strictly greater weight is needed, so the first line among equal weights is kept.
      if (weight > bestWeight) {
        bestWeight = weight;
        best = type;
      }
    }
    if (!best.empty()) return best;
  }
  return {};
}

bool RemoveFile(const std::string& path, std::string* why) {
  if (DeleteFileForced(Utf8ToWide(path), IfUndeletable::kFail)) return true;
  return Fail(why, "cannot remove " + path);
}

// Runs the tool with one argument and waits; only a WaitProcess result of 0 counts as success.
bool Run(const char* program, const std::string& argument, std::string* why) {
  std::string error;
  const pid_t pid = SpawnProcess(Utf8ToWide(program), {Utf8ToWide(argument)}, &error);
  if (pid < 0) return Fail(why, std::string(program) + " cannot be run: " + error);
  if (WaitProcess(pid) == 0) return true;
  return Fail(why, std::string(program) + " failed on " + argument);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling link still counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

// The files of one extension's association.
struct AssociationFiles {
  XdgFolders folders;
  std::string desktopId;    // "carvester-<ext>.desktop"
  std::string desktopFile;  // under applications/
  std::string mimeFolder;   // $XDG_DATA_HOME/mime
  std::string package;      // our own type's package under mime/packages/
  std::string ownType;      // "application/x-carvester-<ext>"
  std::string mimeapps;     // $XDG_CONFIG_HOME/mimeapps.list
};

// Every path hangs off the XDG homes; without either home nothing can be placed and the
// association fails.
std::optional<AssociationFiles> FilesOf(const std::string& ext, std::string* why) {
  AssociationFiles files{Folders(), "carvester-" + ext + ".desktop", {}, {}, {}, "application/x-carvester-" + ext, {}};
  if (files.folders.dataHome.empty() || files.folders.configHome.empty()) {
    Fail(why, "there is no home folder for the desktop's files");
    return std::nullopt;
  }
  const std::string data = WithTrailingSlash(files.folders.dataHome);
  files.desktopFile = data + "applications/" + files.desktopId;
  files.mimeFolder = data + "mime";
  files.package = files.mimeFolder + "/packages/carvester-" + ext + ".xml";
  files.mimeapps = WithTrailingSlash(files.folders.configHome) + "mimeapps.list";
  return files;
}

std::string ReadList(const std::string& path) {
  std::string text;
  ReadSmallFile(path, kMaxListBytes, text);
  return text;
}

// The desktop entry's icon: the path without a ",<index>" behind it.
std::string IconPath(std::u16string_view icon) {
  std::string path = WideToUtf8(icon);
  const size_t comma = path.rfind(',');
  // Only digits and '-' may follow the last comma, so "/x/app.ico,-2" gives "/x/app.ico", while
  // "/x/a,b.ico" stays whole.
  if (comma != std::string::npos && comma + 1 < path.size() &&
      std::all_of(path.begin() + static_cast<std::ptrdiff_t>(comma) + 1, path.end(),
                  [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
    path.resize(comma);
  }
  return path;
}

bool RemoveDesktopFiles(const AssociationFiles& files, std::string* why) {
  // Each removal step runs even after an earlier one failed; ok gathers the outcome, and why holds
  // the reason of the last failure.
  bool ok = RemoveFile(files.desktopFile, why);
  const std::string list = ReadList(files.mimeapps);
  const std::string cleaned = WithoutApplication(list, files.desktopId);
  // An unchanged list is not written back.
  if (cleaned != list) ok = WriteText(files.mimeapps, cleaned, why) && ok;
  // The package exists only when registering installed the program's own type; removing it
  // requires rebuilding the MIME database.
  if (FileExists(files.package)) ok = RemoveFile(files.package, why) && Run("update-mime-database", files.mimeFolder, why) && ok;
  // The cache of which entries take which types; a desktop without the tool
  // reads the entries themselves.
  Run("update-desktop-database", WithTrailingSlash(files.folders.dataHome) + "applications", nullptr);
  return ok;
}

bool WriteDesktopFiles(const AssociationFiles& files, const std::string& ext, const std::string& exec,
                       std::u16string_view icon, std::string* why) {
  std::string type = KnownMimeType(files.folders, ext);
  // A type the database already knows for the extension is reused and no package is written;
  // otherwise, or when the known type is the program's own from an earlier registration, the
  // package is written again and the database rebuilt.
  if (type.empty() || type == files.ownType) {
    type = files.ownType;
    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + type + "\">\n"
        "    <comment>." + ext + " file</comment>\n"
        "    <glob pattern=\"*." + ext + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (!WriteText(files.package, package, why) || !Run("update-mime-database", files.mimeFolder, why)) return false;
  }
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zan Carvester\n"
      "Comment=Opens ." + ext + " files\n"
      "Exec=" + exec + "\n";
  // An empty icon leaves the Icon key out.
  if (const std::string iconPath = IconPath(icon); !iconPath.empty()) entry += "Icon=" + EscapeValue(iconPath) + "\n";
  entry += "MimeType=" + type + ";\nNoDisplay=true\nTerminal=false\n";
  if (!WriteText(files.desktopFile, entry, why)) return false;
  // The entry goes first in the default and added lists for the type, and those lines are created
  // when missing.
  if (!WriteText(files.mimeapps, WithDefaultApplication(ReadList(files.mimeapps), type, files.desktopId), why)) return false;
  Run("update-desktop-database", WithTrailingSlash(files.folders.dataHome) + "applications", nullptr);
  return true;
}

std::u16string ClassName(std::u16string_view extension) { return u"CARVESTER_" + std::u16string(extension); }

std::u16string DottedExtension(std::u16string_view extension) {
  if (extension.empty() || extension.front() == u'.') return std::u16string(extension);
  return u"." + std::u16string(extension);
}

bool Register(std::u16string_view extension, std::u16string_view command, std::u16string_view icon,
              const AssociationFiles& files, const std::string& ext, std::string* why) {
  // The Exec line is built first, so a command that cannot be expressed fails before anything is
  // recorded.
  const std::string exec = ExecLine(command, why);
  if (exec.empty()) return false;
  const std::u16string name = ClassName(extension);
  std::string error;
  if (!RegWriteString(RegRoot::kClassesRoot, DottedExtension(extension), u"", name, &error) ||
      !RegWriteString(RegRoot::kClassesRoot, name + u"\\Shell\\Open\\Command", u"", command, &error) ||
      !RegWriteString(RegRoot::kClassesRoot, name + u"\\DefaultIcon", u"", icon, &error)) {
    return Fail(why, "cannot record the association: " + error);
  }
  // On a failure here only the desktop files already written are removed; the keys written above
  // remain.
  if (WriteDesktopFiles(files, ext, exec, icon, why)) return true;
  RemoveDesktopFiles(files, nullptr);
  return false;
}

bool Unregister(std::u16string_view extension, const AssociationFiles& files, std::string* why) {
  const std::u16string name = ClassName(extension);
  // Subkeys come before the keys that hold them, and the class key comes last.
  const std::u16string keys[] = {DottedExtension(extension), name + u"\\Shell\\Open\\Command", name + u"\\Shell\\Open",
                                 name + u"\\Shell",          name + u"\\DefaultIcon",          name};
  bool recorded = true;
  std::string error;
  for (const std::u16string& key : keys) {
    // The first key that cannot be deleted ends the loop; the desktop files are still removed
    // afterwards.
    if (RegDeleteClassKey(key, &error)) continue;
    recorded = Fail(why, "cannot remove the recorded association: " + error);
    break;
  }
  // RemoveDesktopFiles runs whatever recorded says; if it fails as well, its reason replaces the
  // key reason in why.
  return RemoveDesktopFiles(files, why) && recorded;
}

}  // namespace

bool SetFileAssociation(std::u16string_view extension, std::u16string_view command, std::u16string_view icon,
                        std::string* why) {
  // The lower-case name feeds the file names, while the extension as given feeds the class keys.
  const std::optional<std::string> ext = ExtensionName(extension);
  if (!ext) return Fail(why, "the extension is empty or holds characters that cannot name a file type");
  const std::optional<AssociationFiles> files = FilesOf(*ext, why);
  if (!files) return false;
  // An empty command means removing the association.
  if (command.empty()) return Unregister(extension, *files, why);
  return Register(extension, command, icon, *files, *ext, why);
}

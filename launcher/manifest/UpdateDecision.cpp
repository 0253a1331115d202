/*
 * Turns a parsed manifest into an UpdateDecision. DecideUpdate checks the vendor, then confines
 * every path the manifest names and parses every digest and size, refusing the whole manifest at
 * the first bad field. Only after that does it choose, in this order: end when there is no
 * launcher digest, self-update when the digest differs from the running launcher's, program update
 * when the installed version is lower than the offered one, and otherwise the resource update. The
 * helpers report failures through a shared why string, which Refuse copies into decision.reason.
 */
#include "launcher/manifest/UpdateDecision.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/digest/HexText.h"
#include "common/path/ConfinedPath.h"
#include "common/path/PathSplit.h"
#include "common/pin/PinPack.h"
#include "common/text/KeyValueList.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "common/text/TextReplace.h"
#include "common/text/ShownText.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/WebAddress.h"
#include "launcher/manifest/PublicPin.h"

namespace {

using Kind = UpdateDecision::Kind;

// A manifest value, without inserting anything: empty when absent.
std::u16string Value(const PinPack& manifest, std::u16string_view section, std::u16string_view key) {
  // Keys are flat: the section and the key are joined with no separator, so "launcher" and "/hash"
  // give "launcher/hash", and an empty section gives the bare key.
  const auto found = manifest.GetEntries().find(std::u16string(section) + std::u16string(key));
  return found == manifest.GetEntries().end() ? std::u16string() : found->second;
}

// The non-empty lines of a list value, each trimmed.
std::vector<std::u16string> Lines(std::u16string_view value) {
  std::vector<std::u16string> lines;
  SplitString(value, u'\n', lines);
  for (std::u16string& line : lines) TrimW(line);
  // Trimming each piece strips the '\r' of "\r\n" line ends, and lines that end up empty are
  // dropped.
  std::erase_if(lines, [](const std::u16string& line) { return line.empty(); });
  return lines;
}

// The 20 bytes of a SHA-1 written as exactly 40 hexadecimal digits.
bool ParseSha1(std::u16string_view text, std::string& out) {
  out.clear();
  // Only ASCII characters reach isxdigit, which needs an unsigned char value; either case of hex
  // digit passes.
  const auto isHex = [](char16_t c) { return c < 0x80 && std::isxdigit(static_cast<unsigned char>(c)); };
  if (text.size() != 40 || !std::all_of(text.begin(), text.end(), isHex)) return false;
  HexDecodeW(out, text);
  return true;
}

// A size: unsigned decimal digits (blanks around them allowed) of a value
// that fits in 32 bits. Anything else ("-1", "99999999999", "12abc", an empty
// text) is no size.
std::optional<uint32_t> ParseSize(std::u16string text) {
  TrimW(text);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    // The 64-bit value is checked after each digit, so it cannot overflow; "4294967296" fails on
    // its last digit.
    value = value * 10 + (c - u'0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

UpdateDecision& Refuse(UpdateDecision& decision, std::string reason) {
  decision.kind = Kind::kWrongManifest;
  decision.reason = std::move(reason);
  return decision;
}

UpdateDecision& End(UpdateDecision& decision, std::string reason) {
  decision.kind = Kind::kEnd;
  decision.reason = std::move(reason);
  return decision;
}

// A path of the manifest inside folder, or a reason why it may not be.
std::optional<ConfinedTarget> Inside(const std::u16string& folder, std::u16string_view name, const char* key,
                                     std::string& why) {
  std::string reason;
  std::optional<ConfinedTarget> path = ConfineName(folder, {name}, &reason);
  if (!path) why = std::string(key) + " " + ShownText(name) + ": " + reason;
  return path;
}

// A file of a list, in the program folder: checked on its own there, and
// named beneath the launcher's folder.
std::optional<ListedFile> Listed(const UpdateDecision& decision, const std::u16string& launcherFolder,
                                 std::u16string_view name, const char* key, std::string& why) {
  const std::optional<ConfinedTarget> inside = Inside(decision.programFolder, name, key, why);
  if (!inside) return std::nullopt;
  // programFolder starts with launcherFolder, so cutting that prefix off leaves the program
  // folder's relative part. With "/opt/zan/" and "/opt/zan/game/data/", "ui\\a.pak" becomes
  // "game/data/ui/a.pak" beneath "/opt/zan/".
  const std::u16string folder = decision.programFolder.substr(launcherFolder.size());
  return ListedFile{std::u16string(name), ConfinedTarget{launcherFolder, folder + inside->name}};
}

// The resource list: one entry a target (a later entry for the same file
// replaces an earlier one), ordered by address.
bool ReadResources(const PinPack& manifest, const std::u16string& launcherFolder, UpdateDecision& decision,
                   std::string& why) {
  std::u16string base = Value(manifest, kProductSection, u"/resource/url");
  if (!base.empty() && base.back() != u'/') base += u'/';
  std::map<std::u16string, ResourceEntry> byTarget;
  for (const std::u16string& name : Lines(Value(manifest, kProductSection, u"/resource/list"))) {
    KeyValueMapW items;
    // Attributes are looked up by the line exactly as listed, so "ui\\a.pak" and "ui/a.pak" read
    // different keys even though they share one target.
    ParseKeyValueList(Value(manifest, kProductSection, u"/resource/files/" + name), u':', u';', items);
    ResourceEntry entry;
    std::optional<ListedFile> listed = Listed(decision, launcherFolder, name, "/resource/list", why);
    if (!listed) return false;
    static_cast<ListedFile&>(entry) = std::move(*listed);
    std::u16string remote = items.contains(u"remote") ? items[u"remote"] : name;
    entry.url = base + ReplaceCharW(remote, u'\\', u'/');
    if (items.contains(u"size")) {
      entry.size = ParseSize(items[u"size"]);
      if (!entry.size) {
        why = "the size of " + ShownText(name) + " is not a 32-bit unsigned decimal: " + ShownText(items[u"size"]);
        return false;
      }
    }
    if (items.contains(u"sha1") && !ParseSha1(items[u"sha1"], entry.sha1)) {
      why = "the SHA-1 of " + ShownText(name) + " is not 40 hexadecimal digits: " + ShownText(items[u"sha1"]);
      return false;
    }
    entry.quickVerify = WStringToBool(items[u"quickverify"]);
    // Entries are keyed by the confined name, so a later line for the same target replaces an
    // earlier one together with all of its attributes.
    byTarget[entry.local.name] = std::move(entry);
  }
  for (auto& [target, entry] : byTarget) decision.resources.push_back(std::move(entry));
  // The map yields entries in name order, and the stable sort keeps that order among equal URLs;
  // two targets of one remote file stay in name order.
  std::stable_sort(decision.resources.begin(), decision.resources.end(),
                   [](const ResourceEntry& a, const ResourceEntry& b) { return a.url < b.url; });
  return true;
}

}  // namespace

UpdateDecision DecideUpdate(const PinPack& manifest, const DecisionInputs& inputs) {
  UpdateDecision decision;
  std::string why;
  const std::u16string vendor = Value(manifest, {}, u"vendor");
  // The comparison ignores case; a missing vendor gets a message of its own.
  if (CompareNoCaseW(vendor, u"Movra") != 0) {
    return Refuse(decision, vendor.empty() ? "the manifest names no vendor: \"vendor\" must be \"Movra\""
                                           : "vendor " + ShownText(vendor) + " is not \"Movra\"");
  }

  const std::u16string executable = Value(manifest, kProductSection, u"/executable");
  const std::optional<ConfinedTarget> program =
      Inside(inputs.launcherFolder, executable.empty() ? kDefaultExecutable : executable, "/executable", why);
  if (!program) return Refuse(decision, why);
  decision.executable = program->Path();

  // Every field is checked before anything is decided: a manifest that is
  // refused downloads nothing, not even a new launcher.
  const std::u16string folder = Value(manifest, kProductSection, u"/folder");
  if (folder.empty()) {
    decision.programFolder = inputs.launcherFolder;
  } else {
    const std::optional<ConfinedTarget> inside = Inside(inputs.launcherFolder, folder, "/folder", why);
    if (!inside) return Refuse(decision, why);
    // The trailing '/' gives programFolder the same form as launcherFolder, which Listed relies on
    // when it cuts the prefix.
    decision.programFolder = inside->Path() + u'/';
  }
  for (const std::u16string& name : Lines(Value(manifest, kProductSection, u"/resource/removelist"))) {
    std::optional<ListedFile> listed = Listed(decision, inputs.launcherFolder, name, "/resource/removelist", why);
    if (!listed) return Refuse(decision, why);
    decision.removeList.push_back(std::move(*listed));
  }
  if (!ReadResources(manifest, inputs.launcherFolder, decision, why)) return Refuse(decision, why);
  const std::u16string hash = Value(manifest, u"launcher", u"/hash");
  // A malformed digest refuses the manifest; an empty one is not refused here but ends the run
  // below, after every field has been checked.
  if (!hash.empty() && !ParseSha1(hash, decision.launcherSha1))
    return Refuse(decision, "the launcher's /hash is not 40 hexadecimal digits: " + ShownText(hash));

  decision.title = Value(manifest, u"launcher", u"/title");
  if (hash.empty()) return End(decision, "the manifest names no launcher digest");
  // Both sides are 20 raw bytes, so the case of the manifest's hex digits does not matter.
  if (decision.launcherSha1 != inputs.launcherSha1) {
    decision.launcherUrls = Lines(Value(manifest, u"launcher", u"/url"));
    if (decision.launcherUrls.empty()) return End(decision, "the manifest offers no launcher to download");
    decision.kind = Kind::kSelfUpdate;
    return decision;
  }

  const std::u16string version = Value(manifest, kProductSection, u"/version");
  if (version.empty()) return End(decision, "the manifest names no program version");
  const int32_t offered = static_cast<int32_t>(WStringToInt(version));
  // With no installed version, or one at or above the offered version, the run goes on to the
  // resource update.
  if (inputs.installedVersion && *inputs.installedVersion < offered) {
    decision.kind = Kind::kProgramUpdate;
    decision.notice = Value(manifest, kProductSection, u"/download/notice");
    const std::vector<std::u16string> pages = Lines(Value(manifest, kProductSection, u"/download/url"));
    if (pages.empty()) return decision;
    // The page goes to the desktop's opener, which would as well run a
    // desktop file or mount a share: only web pages are handed on.
    if (!IsWebAddress(pages.front(), &why))
      return Refuse(decision, "/download/url " + why + ": only web pages are opened");
    // Only the first listed page is checked and kept; the later lines are ignored.
    decision.downloadPage = pages.front();
    return decision;
  }

  decision.kind = Kind::kResources;
  return decision;
}

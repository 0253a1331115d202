#include "common/path/ConfinedPath.h"

#include "common/path/PathSplit.h"
#include "common/text/Utf.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A refusal naming the name, cut short when it is long.
std::optional<std::u16string> Refuse(std::string* why, std::u16string_view name, const char* reason) {
  constexpr size_t kShown = 120;
  if (why) {
    std::string shown = WideToUtf8(name.substr(0, kShown));
    if (name.size() > kShown) shown += "...";
    *why = "the name \"" + shown + "\" " + reason;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> ConfinedPath(std::u16string_view folder, std::u16string_view name, std::string* why) {
  if (name.find(u'\0') != std::u16string_view::npos) return Refuse(why, name, "holds a NUL character");
  if (!name.empty() && IsPathSeparator(name.front()))
    return Refuse(why, name, "is an absolute path");
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == u':')
    return Refuse(why, name, "starts with a drive");

  std::u16string out(folder);
  if (!out.empty() && !IsPathSeparator(out.back())) out += u'/';
  const size_t folderSize = out.size();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") return Refuse(why, name, "leads out of its folder");
    if (WideToUtf8(part).size() > kMaxPathComponentBytes)
      return Refuse(why, name, "has a component that is too long");
    if (out.size() > folderSize) out += u'/';
    out += part;
  }
  if (out.size() == folderSize) return Refuse(why, name, "names no file");
  if (WideToUtf8(out).size() > kMaxPathBytes) return Refuse(why, name, "gives a path that is too long");
  return out;
}

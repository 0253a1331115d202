/*
 * Lists the names in one folder that match a wildcard, sorted without regard to case. FindFiles
 * splits the pattern at its last '/', opens that folder (or "." when there is no '/'), skips "."
 * and "..", and keeps each name that MatchesWildcard accepts. In a pattern, '*' matches any run,
 * '?' matches one character, and other characters compare with only ASCII letters folded.
 */
#include "host/api/FileSearch.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "common/system/NativePath.h"
#include "common/text/NoCaseCompare.h"

namespace {

// Only ASCII A to Z fold; every other character must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Lets unique_ptr close the directory on every return path.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  // "*.*" is treated as "*", so names without a dot match too.
  if (pattern == u"*.*") pattern = u"*";
  // Greedy matching with one point to come back to: the last '*' seen and
  // the name position it has taken so far.
  size_t p = 0, n = 0;
  // Example: "a*c" against "abc". 'a' matches, then '*' records p=1 and n=1. 'c' fails against
  // 'b', so the '*' takes "b", n becomes 2, and 'c' matches.
  size_t star = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::vector<std::u16string> FindFiles(std::u16string_view pattern) {
  const size_t slash = pattern.rfind(u'/');
  const std::u16string_view namePattern = slash == std::u16string_view::npos ? pattern : pattern.substr(slash + 1);
  std::string folder = slash == std::u16string_view::npos ? "." : NativePath(pattern.substr(0, slash + 1));
  std::vector<std::u16string> names;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  // An unreadable folder, or a pattern ending in '/', yields no names.
  if (!dir || namePattern.empty()) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    std::u16string name = Utf8ToWide(raw);
    if (MatchesWildcard(namePattern, name)) names.push_back(std::move(name));
  }
  // Names are ordered without regard to case, and names equal under that ordering fall back to
  // plain code-unit order, so the result is deterministic.
  std::ranges::sort(names, [](const std::u16string& a, const std::u16string& b) {
    if (NoCaseLessW()(a, b)) return true;
    if (NoCaseLessW()(b, a)) return false;
    return a < b;
  });
  return names;
}

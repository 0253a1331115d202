#include "common/path/ConfinedPath.h"

#include "common/path/PathSplit.h"
#include "common/reason/CommonReasons.h"
#include "common/text/Utf.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A refusal naming the piece, cut short when it is long.
template <const ReasonCode& reason>
std::optional<ConfinedTarget> Refuse(std::string* why, std::u16string_view name) {
  constexpr size_t kShown = 120;
  if (why) {
    std::string shown = WideToUtf8(name.substr(0, kShown));
    if (name.size() > kShown) shown += "...";
    *why = Reason<reason>(shown);
  }
  return std::nullopt;
}

std::u16string Concatenated(std::initializer_list<std::u16string_view> pieces) {
  std::u16string all;
  for (const std::u16string_view piece : pieces) all += piece;
  return all;
}

}  // namespace

std::u16string ConfinedTarget::Path() const {
  std::u16string out = folder;
  if (!out.empty() && !IsPathSeparator(out.back())) out += u'/';
  return out + name;
}

std::optional<ConfinedTarget> ConfineName(std::u16string_view folder, std::initializer_list<std::u16string_view> pieces,
                                          std::string* why) {
  ConfinedTarget target{std::u16string(folder), {}};
  for (const std::u16string_view piece : pieces) {
    if (piece.find(u'\0') != std::u16string_view::npos) return Refuse<reasons::kNameHoldsNul>(why, piece);
    if (!piece.empty() && IsPathSeparator(piece.front())) return Refuse<reasons::kNameIsAbsolute>(why, piece);
    if (piece.size() >= 2 && IsAsciiLetter(piece[0]) && piece[1] == u':')
      return Refuse<reasons::kNameHasDrive>(why, piece);
    for (size_t start = 0; start <= piece.size();) {
      size_t end = piece.find_first_of(u"/\\", start);
      if (end == std::u16string_view::npos) end = piece.size();
      const std::u16string_view part = piece.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == u".") continue;
      if (part == u"..") return Refuse<reasons::kNameLeadsOut>(why, piece);
      if (WideToUtf8(part).size() > kMaxPathComponentBytes) return Refuse<reasons::kNamePartTooLong>(why, piece);
      if (!target.name.empty()) target.name += u'/';
      target.name += part;
    }
  }
  if (target.name.empty()) return Refuse<reasons::kNameNamesNoFile>(why, Concatenated(pieces));
  if (WideToUtf8(target.Path()).size() > kMaxPathBytes)
    return Refuse<reasons::kNamePathTooLong>(why, Concatenated(pieces));
  return target;
}

std::optional<ConfinedTarget> ConfineUserPath(std::u16string_view path, std::string* why) {
  const size_t last = path.find_last_of(u"/\\");
  const size_t leaf = last == std::u16string_view::npos ? 0 : last + 1;
  if (leaf == path.size()) {
    if (why) *why = Reason(reasons::kPathNamesNoFile, path);
    return std::nullopt;
  }
  return ConfineName(path.substr(0, leaf), {path.substr(leaf)}, why);
}

std::optional<std::u16string> ConfinedPath(std::u16string_view folder, std::u16string_view name, std::string* why) {
  const std::optional<ConfinedTarget> target = ConfineName(folder, {name}, why);
  if (!target) return std::nullopt;
  return target->Path();
}

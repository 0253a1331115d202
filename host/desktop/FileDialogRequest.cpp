/*
 * Turns a page's file dialog arguments into a FileDialogRequest. The mode text picks the mode and
 * forces its flag bits, and the merged flag word then sets the request's booleans. The filter text
 * is cut into description and pattern pairs, and each pattern is listed in its own, lower and
 * upper case, once each and in first-seen order.
 */
#include "host/desktop/FileDialogRequest.h"

#include <algorithm>

#include "common/text/NoCaseCompare.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"

namespace {

// Searches the list one item at a time, so order is kept and a pattern whose case forms are the
// same (such as "*.7" or "*") shows up once.
void AddOnce(std::vector<std::u16string>& list, std::u16string item) {
  if (std::ranges::find(list, item) == list.end()) list.push_back(std::move(item));
}

// The patterns of one pattern text, each in the letter cases that find it.
std::vector<std::u16string> Patterns(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  SplitString(text, u';', pieces);
  std::vector<std::u16string> patterns;
  for (std::u16string& piece : pieces) {
    TrimW(piece);
    if (piece.empty()) continue;
    // "*.*" becomes "*"; its lower and upper forms are the same, so "All files|*.*" yields just
    // "(*)".
    if (piece == u"*.*") piece = u"*";
    std::u16string lower = piece;
    std::u16string upper = piece;
    AddOnce(patterns, std::move(piece));
    AddOnce(patterns, std::move(ToLowerW(lower)));
    AddOnce(patterns, std::move(ToUpperW(upper)));
  }
  return patterns;
}

}  // namespace

FileDialogRequest MakeFileDialogRequest(std::u16string_view mode, std::u16string fileName, std::u16string folder,
                                        std::u16string_view filter, std::u16string_view defaultExtension,
                                        uint32_t flags) {
  FileDialogRequest request;
  // The comparison is exact apart from letter case, so "OPEN " with a trailing blank falls through
  // to save.
  if (CompareNoCaseW(mode, u"MULTIOPEN") == 0) {
    request.mode = FileDialogRequest::Mode::kMultiOpen;
    flags |= kOfnFileMustExist | kOfnAllowMultiSelect | kOfnHideReadOnly;
  } else if (CompareNoCaseW(mode, u"OPEN") == 0) {
    request.mode = FileDialogRequest::Mode::kOpen;
    flags |= kOfnFileMustExist | kOfnHideReadOnly;
  } else {
    request.mode = FileDialogRequest::Mode::kSave;
    flags |= kOfnOverwritePrompt;
  }
  request.fileName = std::move(fileName);
  request.folder = std::move(folder);
  request.filters = FileDialogNameFilters(filter);
  // Only one leading '.' is removed: "..vro" gives ".vro".
  if (!defaultExtension.empty() && defaultExtension.front() == u'.') defaultExtension.remove_prefix(1);
  request.defaultSuffix = std::u16string(defaultExtension);
  // These read the merged flags, so a save passed kOfnFileMustExist still has mustExist true.
  request.mustExist = (flags & kOfnFileMustExist) != 0;
  request.confirmOverwrite = (flags & kOfnOverwritePrompt) != 0;
  request.showHidden = (flags & kOfnForceShowHidden) != 0;
  request.resolveLinks = (flags & kOfnNoDereferenceLinks) == 0;
  return request;
}

std::vector<std::u16string> FileDialogNameFilters(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  SplitString(filter, u'|', parts);
  std::vector<std::u16string> filters;
  // The loop stops at the last full pair, so a trailing description without a pattern text is
  // dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::vector<std::u16string> patterns = Patterns(parts[i + 1]);
    if (patterns.empty()) continue;
    std::u16string description = parts[i];
    TrimW(description);
    // An empty description gives just "(patterns)". Example: "Pictures|*.png; *.Gif" gives
    // "Pictures (*.png *.PNG *.Gif *.gif *.GIF)".
    std::u16string item = description.empty() ? std::u16string() : description + u' ';
    item += u'(';
    for (size_t p = 0; p < patterns.size(); ++p) {
      if (p) item += u' ';
      item += patterns[p];
    }
    item += u')';
    filters.push_back(std::move(item));
  }
  return filters;
}

/*
 * Table tests for the filter text and for the mode and flag mapping of MakeFileDialogRequest.
 */
#include "host/desktop/FileDialogRequest.h"

#include <gtest/gtest.h>

namespace {

using Filters = std::vector<std::u16string>;

TEST(FileDialogRequestTest, NameFiltersListBothLetterCases) {
  // A description that already holds its own parenthesis is kept whole. An empty pattern text
  // drops its pair, and a lone description gives no filter.
  const std::pair<std::u16string_view, Filters> cases[] = {
      {u"Archives (*.vro)|*.vro", {u"Archives (*.vro) (*.vro *.VRO)"}},
      {u"Pictures|*.png; *.Gif|All files|*.*", {u"Pictures (*.png *.PNG *.Gif *.gif *.GIF)", u"All files (*)"}},
      {u"|*.txt", {u"(*.txt *.TXT)"}},
      {u"Only a description", {}},
      {u"Empty||Next|*.a", {u"Next (*.a *.A)"}},
      {u"", {}},
      {u"Digits|*.7z", {u"Digits (*.7z *.7Z)"}},
  };
  for (const auto& [filter, expected] : cases) {
    EXPECT_EQ(FileDialogNameFilters(filter), expected) << std::string(filter.begin(), filter.end());
  }
}

TEST(FileDialogRequestTest, ModesAndFlags) {
  using Mode = FileDialogRequest::Mode;
  struct Case {
    std::u16string_view mode;
    uint32_t flags;
    Mode expected;
    bool mustExist, confirmOverwrite, showHidden, resolveLinks;
  };
  // "OPEN " with a blank becomes save; a save passed kOfnFileMustExist keeps mustExist;
  // kOfnExplorer changes nothing.
  const Case cases[] = {
      {u"OPEN", kOfnExplorer, Mode::kOpen, true, false, false, true},
      {u"MultiOpen", 0, Mode::kMultiOpen, true, false, false, true},
      {u"", kOfnExplorer, Mode::kSave, false, true, false, true},
      {u"SAVE", kOfnForceShowHidden | kOfnNoDereferenceLinks, Mode::kSave, false, true, true, false},
      {u"save", kOfnFileMustExist, Mode::kSave, true, true, false, true},
      {u"OPEN ", 0, Mode::kSave, false, true, false, true},
  };
  for (const Case& c : cases) {
    // The filter is empty in every case; the default extension ".vro" must always come back as
    // "vro".
    const FileDialogRequest request = MakeFileDialogRequest(c.mode, u"n", u"/f", u"", u".vro", c.flags);
    SCOPED_TRACE(std::string(c.mode.begin(), c.mode.end()));
    EXPECT_EQ(request.mode, c.expected);
    EXPECT_EQ(request.mustExist, c.mustExist);
    EXPECT_EQ(request.confirmOverwrite, c.confirmOverwrite);
    EXPECT_EQ(request.showHidden, c.showHidden);
    EXPECT_EQ(request.resolveLinks, c.resolveLinks);
    EXPECT_EQ(request.defaultSuffix, u"vro");
  }
}

}  // namespace

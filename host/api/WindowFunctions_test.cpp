/*
 * Drives the window functions through the harness against a FakeDesktop that records each request
 * and hands back queued answers. Tests queue an answer, make the call, then read the last recorded
 * request, so every answer must be pushed before the call that uses it. Setting hasWindow to false
 * shows which calls stop short of the desktop.
 */
#include "host/api/WindowFunctions.h"

#include <gtest/gtest.h>

#include "host/api/PageCallHarness.h"
#include "host/desktop/MessageBoxStyle.h"

namespace {

using namespace page_calls;
using Mode = FileDialogRequest::Mode;

TEST(WindowFunctionsTest, TitleActionsByWordWithoutRegardToCase) {
  Harness page;
  // The table's words in mixed letter case; each call must leave exactly its mapped action as the
  // last one recorded.
  const std::pair<std::u16string, TitleAction> words[] = {
      {u"MOVEWINDOW_START", TitleAction::kMoveStart}, {u"movewindow_end", TitleAction::kMoveEnd},
      {u"Minimize", TitleAction::kMinimize},          {u"MAXIMIZE", TitleAction::kMaximize},
      {u"RESTORE", TitleAction::kRestore},            {u"CLOSE", TitleAction::kClose},
      {u"LBUTTON_DBLCLICK", TitleAction::kToggleMaximize}, {u"RBUTTON_CLICK", TitleAction::kWindowMenu},
  };
  for (const auto& [word, action] : words) {
    EXPECT_EQ(page.Value(u"titleAction", {Text(word)}), Undefined());
    ASSERT_FALSE(page.desktop().actions.empty());
    EXPECT_EQ(page.desktop().actions.back(), action);
  }
  // Any value is read as its text.
  page.Value(u"titleAction", {List({Text(u"minimize")})});
  EXPECT_EQ(page.desktop().actions.back(), TitleAction::kMinimize);
  page.desktop().actions.clear();
  // None of these names an action: empty text, a word with a trailing space, a number, null, and a
  // list of two words.
  for (const ScriptValue& nothing : {Text(u""), Text(u"CLOSE "), Int(0), Null(), List({Text(u"CLOSE"), Text(u"x")})}) {
    EXPECT_EQ(page.Value(u"titleAction", {nothing}), Undefined());
  }
  EXPECT_TRUE(page.desktop().actions.empty());
  // With no window even a valid word records nothing.
  page.desktop().hasWindow = false;
  page.Value(u"titleAction", {Text(u"CLOSE")});
  EXPECT_TRUE(page.desktop().actions.empty());
}

TEST(WindowFunctionsTest, FileDialogRequestsAndAnswers) {
  Harness page;
  FakeDesktop& desktop = page.desktop();
  // Mode, flags and answers as the page gives them; all six arguments must be there.
  EXPECT_FALSE(page.Call(u"fileDialog", {Text(u"OPEN"), Text(u""), Text(u""), Text(u""), Text(u"")}).handled);

  desktop.fileAnswers.push_back(std::vector<std::u16string>{u"/d/a.png", u"/d/b.png"});
  // The filter text alternates names and patterns at '|'; each becomes the name followed by its
  // patterns in both letter cases, '*.*' becomes '*', and the suffix loses its dot.
  EXPECT_EQ(page.Value(u"fileDialog", {Text(u"MULTIOPEN"), Text(u"a.png"), Text(u"/d"),
                                       Text(u"Pictures|*.png;*.jpg|All|*.*"), Text(u".png"), Null()}),
            Texts({u"/d/a.png", u"/d/b.png"}));
  const FileDialogRequest& multi = desktop.fileRequests.back();
  EXPECT_EQ(multi.mode, Mode::kMultiOpen);
  EXPECT_TRUE(multi.mustExist);
  EXPECT_EQ(multi.fileName, u"a.png");
  EXPECT_EQ(multi.folder, u"/d");
  EXPECT_EQ(multi.defaultSuffix, u"png");
  EXPECT_EQ(multi.filters, (std::vector<std::u16string>{u"Pictures (*.png *.PNG *.jpg *.JPG)", u"All (*)"}));

  desktop.fileAnswers.push_back(std::vector<std::u16string>{u"/d/one.png"});
  // A lower-case mode is accepted, and numbers where texts belong give empty texts, so no file
  // name.
  EXPECT_EQ(page.Value(u"fileDialog", {Text(u"multiopen"), Int(1), Int(2), Int(3), Int(4), Int(0)}),
            Texts({u"/d/one.png"}));
  EXPECT_TRUE(desktop.fileRequests.back().fileName.empty());

  // A mode that is no string saves; a flag word of any other kind counts.
  desktop.fileAnswers.push_back(std::vector<std::u16string>{u"/d/out.gif"});
  // A mode that is no string gives a save dialog, which confirms overwriting; with flags 0 hidden
  // files stay hidden.
  EXPECT_EQ(page.Value(u"fileDialog", {Int(7), Text(u"out"), Undefined(), Undefined(), Undefined(), Int(0)}),
            Text(u"/d/out.gif"));
  EXPECT_EQ(desktop.fileRequests.back().mode, Mode::kSave);
  EXPECT_TRUE(desktop.fileRequests.back().confirmOverwrite);
  EXPECT_FALSE(desktop.fileRequests.back().showHidden);

  // An empty answer stands for no choice and gives undefined; this flag word turns showHidden on.
  desktop.fileAnswers.push_back({});
  EXPECT_EQ(page.Value(u"fileDialog", {Text(u"OPEN"), Text(u""), Text(u""), Text(u""), Text(u""),
                                       ScriptValue::Int32(0x10000000)}),
            Undefined());
  EXPECT_TRUE(desktop.fileRequests.back().showHidden);
  EXPECT_EQ(desktop.fileRequests.back().mode, Mode::kOpen);
}

TEST(WindowFunctionsTest, FolderDialog) {
  Harness page;
  FakeDesktop& desktop = page.desktop();
  // Undefined flags keep the default word, which allows a new folder.
  desktop.folderAnswers.push_back(u"/home/user/out");
  EXPECT_EQ(page.Value(u"folderDialog", {Text(u"Where to?"), Text(u"/home"), Undefined()}), Text(u"/home/user/out"));
  EXPECT_EQ(desktop.folderRequests.back().title, u"Where to?");
  EXPECT_EQ(desktop.folderRequests.back().startFolder, u"/home");
  EXPECT_TRUE(desktop.folderRequests.back().allowNewFolder);

  desktop.folderAnswers.push_back(u"");
  // An empty chosen folder gives undefined, a number as title becomes empty, and flag 0x200
  // forbids new folders.
  EXPECT_EQ(page.Value(u"folderDialog", {Int(1), Null(), ScriptValue::Int32(0x200)}), Undefined());
  EXPECT_TRUE(desktop.folderRequests.back().title.empty());
  EXPECT_FALSE(desktop.folderRequests.back().allowNewFolder);
  // Two arguments are too few, so the call is not handled.
  EXPECT_FALSE(page.Call(u"folderDialog", {Text(u"t"), Text(u"/")}).handled);
}

TEST(WindowFunctionsTest, MessageBox) {
  Harness page;
  FakeDesktop& desktop = page.desktop();
  desktop.messageBoxAnswers.push_back(kIdNo);
  EXPECT_EQ(page.Value(u"messageBox", {Text(u"Sure?"), Text(u"Question"), ScriptValue::Int32(0x24)}), Int(kIdNo));
  EXPECT_EQ(desktop.messageBoxRequests.back().caption, u"Question");
  EXPECT_EQ(desktop.messageBoxRequests.back().style, 0x24u);

  // No caption: the window's title, at most 260 characters. No style: the
  // information icon; a style of any other kind is converted.
  desktop.title = std::u16string(300, u'T');
  // A number as caption counts as empty, so the title is used, and the missing style becomes 0x40.
  EXPECT_EQ(page.Value(u"messageBox", {Text(u"Done"), Int(5)}), Int(kIdOk));
  EXPECT_EQ(desktop.messageBoxRequests.back().caption, std::u16string(260, u'T'));
  EXPECT_EQ(desktop.messageBoxRequests.back().style, 0x40u);
  page.Value(u"messageBox", {Text(u"Done"), Text(u""), Text(u"0x21")});
  EXPECT_EQ(desktop.messageBoxRequests.back().style, 0x21u);
  page.Value(u"messageBox", {Text(u"Done"), Text(u""), Undefined()});
  EXPECT_EQ(desktop.messageBoxRequests.back().style, 0u);

  // A text that is no string gives undefined; with no window nothing reaches the desktop.
  EXPECT_EQ(page.Value(u"messageBox", {Int(3)}), Undefined());
  desktop.hasWindow = false;
  const size_t shown = desktop.messageBoxRequests.size();
  EXPECT_EQ(page.Value(u"messageBox", {Text(u"nobody sees this")}), Undefined());
  EXPECT_EQ(desktop.messageBoxRequests.size(), shown);
}

TEST(WindowFunctionsTest, FlashAndKeys) {
  Harness page;
  EXPECT_EQ(page.Value(u"flashWindow", {}), Bool(true));
  EXPECT_EQ(page.desktop().flashes, 1);
  // 0x10 and 0x41 are down; each case pairs an argument with the answer expected for it.
  page.desktop().keysDown = {0x10, 0x41};
  const std::pair<ScriptValue, ScriptValue> cases[] = {
      {Int(0x10), Int(-32768)}, {Int(0x41), Int(-32768)}, {Int(0x42), Int(0)},    {Big(), Int(0)},
      {Text(u"16"), Undefined()}, {Null(), Undefined()},  {MinusZero(), Undefined()}, {Fraction(), Undefined()},
  };
  for (const auto& [code, answer] : cases) EXPECT_EQ(page.Value(u"getAsyncKeyState", {code}), answer);
  page.desktop().hasWindow = false;
  EXPECT_EQ(page.Value(u"flashWindow", {}), Bool(false));
}

}  // namespace

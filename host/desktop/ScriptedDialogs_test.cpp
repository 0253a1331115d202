#include "host/desktop/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testing/TestSupport.h"
#include "host/desktop/MessageBoxStyle.h"

namespace {

// Each dialog takes the next line; lines added later are read too; beyond
// the last line dialogs are cancelled and boxes take their default.
TEST(ScriptedDialogsTest, AnswersLineByLine) {
  testing_support::TempDir dir;
  const std::string file = dir.Narrow("answers.txt");
  std::ofstream(file) << "/a/one.png|/a/two.png\r\n\n7\n";
  ScriptedDialogs dialogs(file);
  EXPECT_EQ(dialogs.ChooseFiles({}), (std::vector<std::u16string>{u"/a/one.png", u"/a/two.png"}));
  EXPECT_EQ(dialogs.ChooseFolder({}), std::nullopt);
  EXPECT_EQ(dialogs.ShowMessageBox({u"text", u"", 0x24}), kIdNo);
  EXPECT_EQ(dialogs.ShowMessageBox({u"text", u"", 0x124}), kIdNo);  // no line left: the default (second) button
  std::ofstream(file, std::ios::app) << "/chosen/folder\nnot a number\n";
  EXPECT_EQ(dialogs.ChooseFolder({}), u"/chosen/folder");
  EXPECT_EQ(dialogs.ShowMessageBox({u"text", u"", 0x1}), kIdOk);
  EXPECT_EQ(dialogs.ChooseFiles({}), std::nullopt);
  EXPECT_EQ(ScriptedDialogs(dir.Narrow("missing")).ShowMessageBox({u"t", u"", 0x21}), kIdOk);
}

}  // namespace

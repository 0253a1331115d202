/*
 * Tests the association code from two sides: the text helpers (ExecLine, WithDefaultApplication,
 * WithoutApplication) against fixed inputs, and SetFileAssociation end to end inside a temporary
 * XDG home. XdgFolders points XDG_DATA_HOME and XDG_CONFIG_HOME at a TempDir and passes null for
 * the three desktop-session variables for as long as it lives. The end-to-end tests then check the
 * results from outside: the desktop tools (desktop-file-validate, xdg-mime) run through
 * RunCommand, globs2 and mimeapps.list are read back as text, and the settings keys are read with
 * RegReadString.
 */
#include "host/desktop/FileAssociation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/system/Registry.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"

namespace {

using file_association::ExecLine;
using file_association::WithDefaultApplication;
using file_association::WithoutApplication;
using testing_support::RunCommand;
using testing_support::TempDir;

// Reads the whole file as one string; a file that cannot be opened gives an empty string, so the
// find checks below fail instead of throwing.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FileAssociationTest, ExecLines) {
  struct Case {
    std::u16string_view command;
    std::string exec;  // empty: refused
  };
  // An empty exec means the command is refused. Quoted "%1" and "%L" both become %f, "%*" is
  // dropped, and a command without a file gets " %f" appended. Escaping happens twice, once for
  // the quoting and once for the entry format: "100%" gives "100%%", "$" inside quotes gives two
  // backslashes before it, and one backslash inside quotes gives four.
  const Case cases[] = {
      {u"\"/opt/zan/Launcher\" \"%1\"", "/opt/zan/Launcher %f"},
      {u"/opt/zan/Launcher %L", "/opt/zan/Launcher %f"},
      {u"/opt/zan/Launcher", "/opt/zan/Launcher %f"},
      {u"\"/opt/Zan Carvester/Launcher\" open:%1", "\"/opt/Zan Carvester/Launcher\" open:%f"},
      {u"/opt/zan/Launcher \"%1\" %*", "/opt/zan/Launcher %f"},
      {u"/bin/x 100% \"a$b\"", "/bin/x 100%% \"a\\\\$b\" %f"},
      {u"/bin/x \"back\\slash\" %1", "/bin/x \"back\\\\\\\\slash\" %f"},
      {u"/bin/x \"--open=%1 now\"", ""},
      {u"\"\" %1", ""},
      {u"   ", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    // The command is narrowed one code unit at a time, which is readable only because every case
    // here is ASCII.
    EXPECT_EQ(ExecLine(c.command, &why), c.exec) << std::string(c.command.begin(), c.command.end());
    // why must be filled exactly for the refused commands and stay empty for the accepted ones.
    EXPECT_EQ(why.empty(), !c.exec.empty());
  }
}

// Our entry goes in front of the user's choices and comes out again, the
// rest of the file as it was.
TEST(FileAssociationTest, MimeappsListsKeepTheUsersChoices) {
  // Besides the usual lines, the input holds a comment line, a list without a trailing ';' and a
  // Removed Associations entry that names our id, so the test shows which lines are left alone.
  const std::string original =
      "# the user's own\n"
      "[Default Applications]\n"
      "image/png=eog.desktop;\n"
      "text/plain=gedit.desktop\n"
      "\n"
      "[Removed Associations]\n"
      "image/png=carvester-png.desktop;gimp.desktop;\n";
  const std::string added = WithDefaultApplication(original, "image/png", "carvester-png.desktop");
  // Our id goes first in front of eog and leaves the Removed Associations list, where gimp stays.
  // Added Associations did not exist, so it is appended at the end.
  EXPECT_EQ(added,
            "# the user's own\n"
            "[Default Applications]\n"
            "image/png=carvester-png.desktop;eog.desktop;\n"
            "text/plain=gedit.desktop\n"
            "\n"
            "[Removed Associations]\n"
            "image/png=gimp.desktop;\n"
            "[Added Associations]\n"
            "image/png=carvester-png.desktop;\n");
  // Adding a second time changes nothing, so the id is never listed twice.
  EXPECT_EQ(WithDefaultApplication(added, "image/png", "carvester-png.desktop"), added);
  // Removal puts eog back in front and drops the key that held only our id, but the now empty
  // [Added Associations] header stays.
  EXPECT_EQ(WithoutApplication(added, "carvester-png.desktop"),
            "# the user's own\n"
            "[Default Applications]\n"
            "image/png=eog.desktop;\n"
            "text/plain=gedit.desktop\n"
            "\n"
            "[Removed Associations]\n"
            "image/png=gimp.desktop;\n"
            "[Added Associations]\n");
  // From empty text both sections are created, Default Applications first.
  EXPECT_EQ(WithDefaultApplication("", "application/x-a", "a.desktop"),
            "[Default Applications]\napplication/x-a=a.desktop;\n[Added Associations]\napplication/x-a=a.desktop;\n");
}

// Each instance owns its own temporary folders. dir_ is declared before the ScopedEnv members, so
// it is already built when their initializers call dir_.Narrow.
class XdgFolders {
 public:
  // A null dataDirs points XDG_DATA_DIRS at an unfilled "none" folder, so no shared MIME database
  // is seen and the extension gets a type of our own.
  XdgFolders(const char* dataDirs)
      : data_("XDG_DATA_HOME", dir_.Narrow("data").c_str()),
        config_("XDG_CONFIG_HOME", dir_.Narrow("config").c_str()),
        dirs_("XDG_DATA_DIRS", dataDirs ? dataDirs : dir_.Narrow("none").c_str()),
        desktop_("XDG_CURRENT_DESKTOP", nullptr),
        session_("DESKTOP_SESSION", nullptr),
        kde_("KDE_FULL_SESSION", nullptr) {}

  std::filesystem::path Path(const std::string& relative) const { return dir_.path() / relative; }
  // A single-quoted shell prefix that gives a command run through RunCommand the same two folders.
  std::string Env() const {
    return "XDG_DATA_HOME='" + dir_.Narrow("data") + "' XDG_CONFIG_HOME='" + dir_.Narrow("config") + "' ";
  }

 private:
  TempDir dir_;
  ScopedEnv data_, config_, dirs_, desktop_, session_, kde_;
};

// An extension that the MIME database does not know gets a type of its own;
// the entry is valid, the desktop's own tool finds it as the default, and
// removal leaves nothing behind.
TEST(FileAssociationTest, RegisteredAndRemovedCompletely) {
  XdgFolders xdg(nullptr);
  std::string why;
  // The icon's ",0" must be dropped in the entry (checked below) but kept in the settings store.
  ASSERT_TRUE(SetFileAssociation(u"VRO", u"\"/usr/bin/true\" \"%1\"", u"/opt/zan/zan.png,0", &why)) << why;

  const std::filesystem::path entry = xdg.Path("data/applications/carvester-vro.desktop");
  // Stderr is merged into the output and the output must be empty, so validator warnings fail the
  // test as well.
  const testing_support::CommandOutput valid = RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1");
  EXPECT_EQ(valid.status, 0) << valid.text;
  EXPECT_EQ(valid.text, "");
  const std::string text = ReadText(entry);
  EXPECT_NE(text.find("Exec=/usr/bin/true %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=/opt/zan/zan.png\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=application/x-carvester-vro;\n"), std::string::npos) << text;
  // globs2 is written by update-mime-database, and its glob is in lower case even though "VRO" was
  // passed.
  EXPECT_NE(ReadText(xdg.Path("data/mime/globs2")).find("application/x-carvester-vro:*.vro"), std::string::npos);
  // The desktop's own query tool, given the same folders, must name our entry as the default.
  EXPECT_EQ(RunCommand(xdg.Env() + "xdg-mime query default application/x-carvester-vro").text,
            "carvester-vro.desktop\n");

  // The settings keys keep the extension's case as given, while the desktop files use lower case.
  EXPECT_EQ(RegReadString(RegRoot::kClassesRoot, u".VRO", u""), u"CARVESTER_VRO");
  EXPECT_EQ(RegReadString(RegRoot::kClassesRoot, u"CARVESTER_VRO\\Shell\\Open\\Command", u""),
            u"\"/usr/bin/true\" \"%1\"");
  EXPECT_EQ(RegReadString(RegRoot::kClassesRoot, u"CARVESTER_VRO\\DefaultIcon", u""), u"/opt/zan/zan.png,0");

  // Letter case does not count.
  ASSERT_TRUE(SetFileAssociation(u"vro", u"", u"", &why)) << why;
  // Removing with "vro" also takes back everything made for "VRO".
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(xdg.Path("data/mime/packages/carvester-vro.xml")));
  EXPECT_EQ(ReadText(xdg.Path("data/mime/globs2")).find("vro"), std::string::npos);
  EXPECT_EQ(RunCommand(xdg.Env() + "xdg-mime query default application/x-carvester-vro").text, "");
  EXPECT_FALSE(RegReadString(RegRoot::kClassesRoot, u".VRO", u""));
  // The class key itself is gone as well, not only its Shell and DefaultIcon subkeys.
  EXPECT_FALSE(RegReadString(RegRoot::kClassesRoot, u"CARVESTER_VRO", u""));
  // Nothing is left to remove.
  EXPECT_FALSE(SetFileAssociation(u"VRO", u"", u"", &why));
}

// An extension the database knows keeps its type; the user's earlier
// default comes back on removal.
TEST(FileAssociationTest, AKnownTypeAndTheUsersEarlierChoice) {
  // Skipped where no shared MIME database is installed, because image/png must come from it.
  if (!std::filesystem::exists("/usr/share/mime/globs2")) GTEST_SKIP() << "no shared MIME database";
  XdgFolders xdg("/usr/share");
  std::filesystem::create_directories(xdg.Path("config"));
  // The user's earlier default, which must survive both the add and the remove.
  std::ofstream(xdg.Path("config/mimeapps.list")) << "[Default Applications]\nimage/png=earlier.desktop;\n";
  std::string why;
  ASSERT_TRUE(SetFileAssociation(u"png", u"/usr/bin/true %1", u"", &why)) << why;
  // A type the database knows gets no package of our own.
  EXPECT_FALSE(std::filesystem::exists(xdg.Path("data/mime/packages/carvester-png.xml")));
  EXPECT_NE(ReadText(xdg.Path("data/applications/carvester-png.desktop")).find("MimeType=image/png;\n"),
            std::string::npos);
  EXPECT_NE(ReadText(xdg.Path("config/mimeapps.list")).find("image/png=carvester-png.desktop;earlier.desktop;"),
            std::string::npos);
  ASSERT_TRUE(SetFileAssociation(u"png", u"", u"", &why)) << why;
  // After removal the earlier choice stands alone again, and only the empty Added Associations
  // header is left from our visit.
  EXPECT_EQ(ReadText(xdg.Path("config/mimeapps.list")),
            "[Default Applications]\nimage/png=earlier.desktop;\n[Added Associations]\n");
}

TEST(FileAssociationTest, UnusableExtensionsAndCommands) {
  XdgFolders xdg(nullptr);
  // Refused extensions: empty, only a dot, a double dot, a slash, a blank and a non-ASCII letter;
  // each must give a reason.
  for (const std::u16string_view extension : {u"", u".", u"..vro", u"a/b", u"a b", u"\u4E2D"}) {
    std::string why;
    EXPECT_FALSE(SetFileAssociation(extension, u"/usr/bin/true", u"", &why));
    EXPECT_FALSE(why.empty());
  }
  std::string why;
  // An empty program fails the command check before any file is written, so neither desktop file
  // exists afterwards.
  EXPECT_FALSE(SetFileAssociation(u"vro", u"\"\" %1", u"", &why));
  EXPECT_FALSE(std::filesystem::exists(xdg.Path("data/applications/carvester-vro.desktop")));
  EXPECT_FALSE(std::filesystem::exists(xdg.Path("data/mime/packages/carvester-vro.xml")));
}

}  // namespace

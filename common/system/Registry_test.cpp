/*
 * Tests RegistryStore against a file in a fresh temporary folder. The tests check the exact text
 * it writes, that awkward text comes back unchanged under case-blind lookup, that lines it does
 * not know are kept, that keys are deleted leaves first, that out-of-bound input is refused, that
 * forked writers lose nothing, and the default path and free functions. Each fixture points
 * XDG_RUNTIME_DIR at its own temporary folder, so the named lock taken by every change lives there
 * and not in the user's real runtime folder.
 */
#include "common/system/Registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/system/Process.h"
#include "common/system/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The program's key under HKEY_CURRENT_USER; the first write to it also makes the sections
// Software and Software\Movra above it.
constexpr char16_t kProgramKey[] = u"Software\\Movra\\Zan_Carvester";

// Gives the file's raw bytes, so expectations compare newlines and escapes exactly.
std::string FileText(const fs::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

class RegistryTest : public ::testing::Test {
 protected:
  // Declared first on purpose: members are built in declaration order, so runtime_ and file_ can
  // use the folder's path.
  TempDir dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  // The "config/Movra" folders do not exist yet, so the first WriteString must create them.
  fs::path file_ = dir_.path() / "config/Movra/Zan_Carvester.conf";
  RegistryStore store_{Utf8ToWide(file_.string())};
};

TEST_F(RegistryTest, WritesTheFileFormat) {
  ASSERT_TRUE(store_.WriteString(RegRoot::kCurrentUser, kProgramKey, u"3.0", u"/opt/zan/")) << store_.LastError();
  ASSERT_TRUE(store_.WriteString(RegRoot::kClassesRoot, u".vro", u"", u"CARVESTER_vro"));
  ASSERT_TRUE(store_.WriteString(RegRoot::kClassesRoot, u"CARVESTER_vro\\DefaultIcon", u"", u"\"C:\\x.exe\",0"));
  // Each parent key gets an empty section before its child, and the empty name is written as @.
  // The icon value "C:\x.exe",0 is stored with each quote as \" and the backslash as \\.
  EXPECT_EQ(FileText(file_),
            "[HKEY_CURRENT_USER\\Software]\n"
            "[HKEY_CURRENT_USER\\Software\\Movra]\n"
            "[HKEY_CURRENT_USER\\Software\\Movra\\Zan_Carvester]\n"
            "\"3.0\"=\"/opt/zan/\"\n"
            "[HKEY_CLASSES_ROOT\\.vro]\n"
            "@=\"CARVESTER_vro\"\n"
            "[HKEY_CLASSES_ROOT\\CARVESTER_vro]\n"
            "[HKEY_CLASSES_ROOT\\CARVESTER_vro\\DefaultIcon]\n"
            "@=\"\\\"C:\\\\x.exe\\\",0\"\n");
}

// Each value reaches another path of the escaping: characters that mean something in an INI line,
// CR/LF/tab, an embedded NUL (the explicit length 10 keeps it), a surrogate pair, other control
// characters including DEL, lone surrogates and a value of exactly 32767 units.
TEST_F(RegistryTest, AnyTextComesBackAsWritten) {
  const std::u16string values[] = {
      u"",
      u"plain",
      u"quote \" backslash \\ = [section] ; # @",
      u"lines\r\nand\ttabs",
      std::u16string(u"nul\0inside", 10),
      u"\u4e2d\u6587 \U0001F600",
      u"\x01\x1f\x7f",
      std::u16string(1, char16_t(0xD800)) + u"x" + char16_t(0xDC00),  // lone surrogates
      std::u16string(1, char16_t(0xDCE9)),                           // an escaped byte
      std::u16string(32767, u'v'),
  };
  int n = 0;
  for (const std::u16string& value : values) {
    // Names also hold a quote and a backslash, and are numbered so that every value gets its own
    // name.
    const std::u16string name = u"name \"" + Utf8ToWide(std::to_string(n++)) + u"\" \\";
    ASSERT_TRUE(store_.WriteString(RegRoot::kCurrentUser, kProgramKey, name, value)) << store_.LastError();
  }
  n = 0;
  for (const std::u16string& value : values) {
    // Key and name are read back in another ASCII case. n is already incremented here, so the
    // message shows the value's index plus one.
    const std::u16string name = u"NAME \"" + Utf8ToWide(std::to_string(n++)) + u"\" \\";
    EXPECT_EQ(store_.ReadString(RegRoot::kCurrentUser, u"software\\MOVRA\\zan_carvester", name), value) << n;
  }
}

TEST_F(RegistryTest, ReplacesAValueAndKeepsWhatItDoesNotKnow) {
  fs::create_directories(file_.parent_path());
  // Holds a comment line, an unparsable line, a value with the unknown escape \q, a root the store
  // does not use and a section without a root; all of them must survive byte for byte.
  const std::string handEdited =
      "; settings\n"
      "[HKEY_CURRENT_USER\\Software\\Movra\\Zan_Carvester]\n"
      "# a comment\n"
      "\"3.0\"=\"old\"\n"
      "not a value line\n"
      "\"broken\"=\"\\q\"\n"
      "[HKEY_LOCAL_MACHINE\\Software]\n"
      "\"x\"=\"y\"\n"
      "[no root]\n";
  WriteFileBytes(file_, {handEdited.begin(), handEdited.end()});
  ASSERT_TRUE(store_.WriteString(RegRoot::kCurrentUser, kProgramKey, u"3.0", u"new")) << store_.LastError();
  std::string expected = handEdited;
  // Only the quoted old value changes: 5 bytes, quotes included.
  expected.replace(expected.find("\"old\""), 5, "\"new\"");
  // The keys above the program's key are made at the end, where new keys go.
  expected += "[HKEY_CURRENT_USER\\Software]\n[HKEY_CURRENT_USER\\Software\\Movra]\n";
  EXPECT_EQ(FileText(file_), expected);
  EXPECT_EQ(store_.ReadString(RegRoot::kCurrentUser, kProgramKey, u"3.0"), u"new");
  // The line with the bad escape is kept as text but is not read as a value.
  EXPECT_FALSE(store_.ReadString(RegRoot::kCurrentUser, kProgramKey, u"broken"));
}

TEST_F(RegistryTest, KeysAreRemovedLeavesFirst) {
  // The order in which the program undoes a file association.
  ASSERT_TRUE(store_.WriteString(RegRoot::kClassesRoot, u".vro", u"", u"CARVESTER_vro"));
  ASSERT_TRUE(store_.WriteString(RegRoot::kClassesRoot, u"CARVESTER_vro\\Shell\\Open\\Command", u"", u"x \"%1\""));
  ASSERT_TRUE(store_.WriteString(RegRoot::kClassesRoot, u"CARVESTER_vro\\DefaultIcon", u"", u"x,0"));
  ASSERT_TRUE(store_.WriteString(RegRoot::kCurrentUser, u"CARVESTER_vro", u"", u"another root"));

  // Shell still has the sub-key Shell\Open, so it cannot go yet.
  EXPECT_FALSE(store_.DeleteKey(RegRoot::kClassesRoot, u"CARVESTER_vro\\Shell"));
  EXPECT_EQ(store_.LastError(), "the key has sub-keys");
  EXPECT_FALSE(store_.DeleteKey(RegRoot::kClassesRoot, u".missing"));
  EXPECT_EQ(store_.LastError(), "no such key");
  // Deepest keys first; the mixed-case path still finds its key. Deleting CARVESTER_vro last works
  // because each of its sub-keys is gone by then.
  for (const char16_t* key : {u".vro", u"CARVESTER_vro\\Shell\\Open\\Command", u"carvester_VRO\\Shell\\Open",
                              u"CARVESTER_vro\\Shell", u"CARVESTER_vro\\DefaultIcon", u"CARVESTER_vro"})
    EXPECT_TRUE(store_.DeleteKey(RegRoot::kClassesRoot, key)) << WideToUtf8(key) << ": " << store_.LastError();
  // The key of the same name under HKEY_CURRENT_USER is untouched, since keys of different roots
  // are separate.
  EXPECT_EQ(FileText(file_), "[HKEY_CURRENT_USER\\CARVESTER_vro]\n@=\"another root\"\n");
}

TEST_F(RegistryTest, RefusesWhatIsOutOfBounds) {
  struct Case {
    std::u16string key, name, value;
    const char* reason;
  };
  // Each bound is overstepped by one unit. 1025 backslashes would also be empty parts, yet the
  // expected reason is "too long", so length is checked before the parts.
  const Case cases[] = {
      {u"", u"n", u"v", "key path is needed"},
      {u"a\\\\b", u"n", u"v", "empty part"},
      {u"\\a", u"n", u"v", "empty part"},
      {u"a\\", u"n", u"v", "empty part"},
      {u"a\nb", u"n", u"v", "control character"},
      {std::u16string(256, u'k'), u"n", u"v", "too long"},
      {std::u16string(1025, u'\\'), u"n", u"v", "too long"},
      {u"a", std::u16string(16384, u'n'), u"v", "too long"},
      {u"a", u"n", std::u16string(32768, u'v'), "too long"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(store_.WriteString(RegRoot::kCurrentUser, c.key, c.name, c.value));
    EXPECT_NE(store_.LastError().find(c.reason), std::string::npos) << store_.LastError();
  }
  // Every refusal happens before anything is written, so the file is never created.
  EXPECT_FALSE(fs::exists(file_));

  fs::create_directories(file_.parent_path());
  // One byte over 1 MiB: such a file is neither read nor rewritten, which the unchanged size then
  // shows.
  WriteFileBytes(file_, std::vector<uint8_t>((1 << 20) + 1, '#'));
  EXPECT_FALSE(store_.WriteString(RegRoot::kCurrentUser, u"a", u"n", u"v"));
  EXPECT_NE(store_.LastError().find("larger than 1 MiB"), std::string::npos) << store_.LastError();
  EXPECT_EQ(fs::file_size(file_), (1u << 20) + 1);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4, kValues = 15;
  std::vector<pid_t> children;
  // Four children each write 15 values under names w*100+v. Each write is a whole
  // read-change-write under the lock, so all 60 values must be present afterwards.
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      RegistryStore store(Utf8ToWide(file_.string()));
      for (int v = 0; v < kValues; ++v)
        if (!store.WriteString(RegRoot::kCurrentUser, kProgramKey, Utf8ToWide(std::to_string(w * 100 + v)), u"x"))
          ::_exit(1);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(WaitProcess(pid), 0);
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v)
      EXPECT_TRUE(store_.ReadString(RegRoot::kCurrentUser, kProgramKey, Utf8ToWide(std::to_string(w * 100 + v))));
}

TEST(RegistryDefaults, TheFileLivesInTheUsersConfigurationFolder) {
  struct Case {
    const char* config;
    const char* home;
    const char* path;
  };
  // An absolute XDG_CONFIG_HOME is used with or without a trailing '/'. A relative one is ignored
  // in favour of HOME/.config, and a trailing '/' on HOME is not doubled.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/Movra/Zan_Carvester.conf"},
      {"/cfg/", "/home/u", "/cfg/Movra/Zan_Carvester.conf"},
      {"relative", "/home/u", "/home/u/.config/Movra/Zan_Carvester.conf"},
      {nullptr, "/home/u/", "/home/u/.config/Movra/Zan_Carvester.conf"},
  };
  for (const Case& c : cases) {
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(WideToUtf8(RegistryStore::DefaultPath()), c.path);
  }
}

TEST(RegistryDefaults, TheFreeFunctionsUseTheDefaultFile) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  // Points the default file into the temporary folder, so the free functions touch nothing of the
  // user's.
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  std::string why;
  ASSERT_TRUE(RegWriteString(RegRoot::kClassesRoot, u".vro", u"", u"CARVESTER_vro", &why)) << why;
  EXPECT_TRUE(fs::exists(dir.path() / "Movra/Zan_Carvester.conf"));
  EXPECT_EQ(RegReadString(RegRoot::kClassesRoot, u".VRO", u""), u"CARVESTER_vro");
  EXPECT_TRUE(RegDeleteClassKey(u".vro", &why)) << why;
  // After the delete the key is gone, so the read fails and why gives the reason.
  EXPECT_FALSE(RegReadString(RegRoot::kClassesRoot, u".vro", u"", &why));
  EXPECT_EQ(why, "no such key");
  EXPECT_FALSE(RegDeleteClassKey(u".vro", &why));
}

}  // namespace

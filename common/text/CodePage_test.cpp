/*
 * Checks the promises CodePage.h makes, each against literal bytes or a round trip. Known text
 * must encode to fixed bytes and decode back. Bytes that no character accounts for must decode to
 * reserved units and encode to the same bytes, for fixed cases and for random input in eight code
 * pages. Text a code page cannot hold must fail with an exact reason and leave the output as it
 * was. Other tests cover unknown names, code page numbers, the ZAN_CODEPAGE override seen from a
 * child process, the legacy-code-page functions, and threads converting at once.
 */
#include "common/text/CodePage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"

namespace {

// One row of kKnown: encoding wide in codePage gives exactly bytes, and decoding bytes gives wide.
struct Known {
  const char* codePage;
  std::u16string wide;
  std::string bytes;
};

// Well-known encodings of each code page, both ways.
const Known kKnown[] = {
    {"CP936", u"\u4E2D\u6587abc", "\xD6\xD0\xCE\xC4" "abc"},
    {"CP936", u"\u20AC", "\x80"},
    {"CP936", u"\u00E9", "\xA8\xA6"},
    {"GB18030", u"\U0001F600", "\x94\x39\xFC\x36"},
    {"SHIFT_JIS", u"\u30C6\u30B9\u30C8", "\x83\x65\x83\x58\x83\x67"},
    {"SHIFT_JIS", u"a\u00A5b", "a\x5C" "b"},
    {"CP932", u"\\\u7E8A", "\\\xFA\x5C"},
    {"CP1252", u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
    {"UTF-8", u"\u4E2D\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"CP936", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    // ASCII is copied eight bytes at a time up to the first other byte.
    {"CP936", u"sprite/folder07/entry_0007.img", "sprite/folder07/entry_0007.img"},
    {"CP936", u"sprite/folder/\u4E2D.img", "sprite/folder/\xD6\xD0.img"},
    {"CP936", u"sprite/f\u4E2D", "sprite/f\xD6\xD0"},
    // The decoder would join the letter and the combining mark after it into
    // one character, which encodes to another byte.
    {"CP1258", u"\u00E0a\u0301", "\xE0" "a\xEC"},
};

// Both directions are checked for every row, so a row belongs here only when its text and bytes
// map one-to-one; SCOPED_TRACE names the code page of a row that fails.
TEST(CodePageTest, KnownTextBothWays) {
  for (const Known& k : kKnown) {
    SCOPED_TRACE(k.codePage);
    std::string bytes;
    std::string why;
    ASSERT_TRUE(WideToCodePage(bytes, k.wide, k.codePage, &why)) << why;
    EXPECT_EQ(bytes, k.bytes);
    std::u16string wide;
    ASSERT_TRUE(CodePageToWide(wide, k.bytes, k.codePage, &why)) << why;
    EXPECT_EQ(wide, k.wide);
  }
}

// Each case must decode to its reserved units (U+DC00 + byte, so byte 0xFF gives U+DCFF) and then
// encode back to the original bytes.
TEST(CodePageTest, UndecodableBytesBecomeReservedUnits) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"CP936", "\xFF", u"\xDCFF"},
      {"CP936", "a\x81", u"a\xDC81"},                     // lead byte at the end
      {"CP936", "\x81 \xD6\xD0", u"\xDC81 \u4E2D"},       // lead byte before a space
      {"UTF-8", "\xD6\xD0", u"\xDCD6\xDCD0"},
      // CP932 has two codes for some characters; the one that does not
      // encode back is kept as bytes.
      {"CP932", "\xED\x40", u"\xDCED@"},
      {"CP932", "\x87\x90", u"\xDC87\xDC90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    std::u16string wide;
    ASSERT_TRUE(CodePageToWide(wide, c.bytes, c.codePage));
    EXPECT_EQ(wide, c.wide);
    std::string back;
    ASSERT_TRUE(WideToCodePage(back, wide, c.codePage));
    EXPECT_EQ(back, c.bytes);
  }
}

// The fixed seed gives the same 1600 strings (200 rounds for each of eight code pages) on every
// run, each 0 to 39 bytes long; an error or any changed byte breaks the lossless round trip.
TEST(CodePageTest, AnyBytesRoundTrip) {
  std::mt19937 random(1234);
  for (const char* codePage : {"CP936", "GB18030", "SHIFT_JIS", "CP932", "BIG5", "CP1252", "CP1258", "UTF-8"}) {
    SCOPED_TRACE(codePage);
    for (int round = 0; round < 200; ++round) {
      std::string bytes(random() % 40, '\0');
      for (char& b : bytes) {
        // Mostly high bytes, so multibyte sequences and their faults are common.
        b = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
      }
      std::u16string wide;
      ASSERT_TRUE(CodePageToWide(wide, bytes, codePage));
      std::string back;
      std::string why;
      ASSERT_TRUE(WideToCodePage(back, wide, codePage, &why)) << why;
      ASSERT_EQ(back, bytes);
    }
  }
}

// Checks the header's promise that a name decoded with Utf8ToWide, here bytes that are not valid
// UTF-8, encodes to the same bytes in CP936.
TEST(CodePageTest, NamesFromUtf8EncodeToTheSameBytes) {
  const std::string name = "\xD6\xD0\xCE\xC4\xFF.img";  // GBK bytes, not UTF-8
  std::string ansi;
  ASSERT_TRUE(WideToCodePage(ansi, Utf8ToWide(name), "CP936"));
  EXPECT_EQ(ansi, name);
}

// Each call must fail with exactly the given reason once rendered by ReasonsInEnglish; the failing
// unit can be at the end, in the middle, or outside the BMP.
TEST(CodePageTest, RefusesWhatTheCodePageCannotHold) {
  struct Case {
    const char* codePage;
    std::u16string wide;
    const char* reason;
  };
  const Case cases[] = {
      {"CP936", u"ok\u0E01", "\"\u0E01\" (U+0E01) cannot be written in code page CP936"},
      {"CP936", u"\U0001F600", "\"\U0001F600\" (U+1F600) cannot be written in code page CP936"},
      {"CP1252", u"\u4E2D", "\"\u4E2D\" (U+4E2D) cannot be written in code page CP1252"},
      {"CP936", u"a\xD800" u"b", "the text holds an unpaired surrogate U+D800"},
      {"CP936", u"a\xDE00", "the text holds an unpaired surrogate U+DE00"},
      {"CP936", u"a\xD800", "the text holds an unpaired surrogate U+D800"},
      {"UTF-8", u"a\xD800", "the text holds an unpaired surrogate U+D800"},
      {"UTF-8", u"a\xDC41", "the text holds an unpaired surrogate U+DC41"},
  };
  for (const Case& c : cases) {
    // Preset so the test can see that a failed call wrote nothing.
    std::string out = "untouched";
    std::string why;
    EXPECT_FALSE(WideToCodePage(out, c.wide, c.codePage, &why));
    EXPECT_EQ(ReasonsInEnglish(why), c.reason);
    EXPECT_EQ(out, "untouched");
  }
}

TEST(CodePageTest, UnknownCodePage) {
  std::string why;
  EXPECT_FALSE(IsCodePageAvailable("NO-SUCH-CODEPAGE", &why));
  // Only the start of the reason is compared: rfind from position 0 returns 0 only when the text
  // begins with that phrase.
  EXPECT_EQ(ReasonsInEnglish(why).rfind("code page NO-SUCH-CODEPAGE is not available", 0), 0u) << why;
  std::string out = "untouched";
  EXPECT_FALSE(WideToCodePage(out, u"a", "NO-SUCH-CODEPAGE"));
  std::u16string wide = u"untouched";
  EXPECT_FALSE(CodePageToWide(wide, "a", "NO-SUCH-CODEPAGE"));
  EXPECT_EQ(wide, u"untouched");
  EXPECT_TRUE(IsCodePageAvailable("CP936"));
  // Lower-case "utf8" must still be accepted, matching the header's any-case rule.
  EXPECT_TRUE(IsCodePageAvailable("utf8"));
}

TEST(CodePageTest, CodePageNumbers) {
  EXPECT_EQ(CodePageName(kAnsiCodePage), AnsiCodePageName());
  EXPECT_EQ(CodePageName(kUtf8CodePage), "UTF-8");
  // 932 is neither 0 nor 65001, so it maps by the CP<n> rule.
  EXPECT_EQ(CodePageName(932), "CP932");
  std::string bytes;
  ASSERT_TRUE(WideToMultiByte(bytes, u"\u30C6", 932));
  EXPECT_EQ(bytes, "\x83\x65");
  std::u16string wide;
  ASSERT_TRUE(MultiByteToWide(wide, "\xE4\xB8\xAD", kUtf8CodePage));
  EXPECT_EQ(wide, u"\u4E2D");
}

// The legacy code page is CP936 unless ZAN_CODEPAGE names another; the test
// runs itself again with ZAN_CODEPAGE set to see the override.
TEST(CodePageTest, AnsiCodePageComesFromEnvironment) {
  // Set only in the child started below. There the legacy code page is SHIFT_JIS, under which byte
  // 0x5C decodes to U+00A5 as in kKnown, and the test returns without starting another child.
  if (const char* expected = std::getenv("ZAN_TEST_EXPECTED_CODEPAGE")) {
    EXPECT_EQ(AnsiCodePageName(), expected);
    EXPECT_EQ(AnsiToWide("a\x5C"), u"a\u00A5");
    return;
  }
  const char* set = std::getenv("ZAN_CODEPAGE");
  // In the parent the expected name follows the rule from the header: ZAN_CODEPAGE when set and
  // not empty, else CP936.
  EXPECT_EQ(AnsiCodePageName(), set != nullptr && *set != '\0' ? set : "CP936");
  char self[4096] = {};
  // readlink writes no terminating NUL, so one byte is left free for the zero from the
  // initializer.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const std::string command = "ZAN_CODEPAGE=SHIFT_JIS ZAN_TEST_EXPECTED_CODEPAGE=SHIFT_JIS '" +
                              std::string(self) +
                              "' --gtest_filter=CodePageTest.AnsiCodePageComesFromEnvironment >/dev/null 2>&1";
  // std::system returns 0 only when the child's filtered test passed; its output is discarded.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(CodePageTest, AnsiFunctionsUseTheLegacyCodePage) {
  // The expected bytes below are CP936, so the test is skipped when ZAN_CODEPAGE selects another
  // legacy code page.
  if (AnsiCodePageName() != "CP936") GTEST_SKIP() << "ZAN_CODEPAGE is set";
  std::string ansi = "untouched";
  ASSERT_TRUE(WideToAnsi(ansi, u"\u4E2D.img"));
  EXPECT_EQ(ansi, "\xD6\xD0.img");
  EXPECT_EQ(ToAnsiString(u"\u4E2D"), std::optional<std::string>("\xD6\xD0"));
  std::string why;
  EXPECT_EQ(ToAnsiString(u"\u0E01", &why), std::nullopt);
  EXPECT_FALSE(why.empty());
  ASSERT_TRUE(AssignAnsiString(ansi, u"x"));
  EXPECT_EQ(ansi, "x");
  // 0xFF starts no CP936 character, so it follows the decoded character as U+DCFF.
  EXPECT_EQ(AnsiToWide("\xD6\xD0\xFF"), u"\u4E2D\xDCFF");
  EXPECT_EQ(ToWideString("abc"), u"abc");
  std::u16string wide;
  AssignWideString(wide, "\xCE\xC4");
  EXPECT_EQ(wide, u"\u6587");
}

// Descriptors are kept per thread and code page, so even and odd threads use different code pages
// at once. Each thread counts only in its own slot of failures.
TEST(CodePageTest, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const char* codePage = t % 2 == 0 ? "CP936" : "SHIFT_JIS";
      const std::u16string text = t % 2 == 0 ? u"\u4E2D\u6587 name" : u"\u30C6\u30B9\u30C8 name";
      for (int i = 0; i < 500; ++i) {
        std::string bytes;
        std::u16string back;
        if (!WideToCodePage(bytes, text, codePage) || !CodePageToWide(back, bytes, codePage) || back != text) {
          ++failures[t];
        }
      }
    });
  }
  // Joined before the check so all 500 rounds of every thread are counted.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace

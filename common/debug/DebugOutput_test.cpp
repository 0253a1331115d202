/*
 * Checks both destinations of the debug output: a capturing sink that is installed and then
 * restored, and stderr in a child process run with ZAN_DEBUG set to "1" and to "0".
 */
#include "common/debug/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(DebugOutputTest, SinkCapturesFormattedText) {
  std::vector<std::u16string> lines;
  const DebugSink previous = SetDebugSink([&](std::u16string_view text) { lines.emplace_back(text); });
  EXPECT_TRUE(DebugOutputEnabled());
  DebugPrintW("[INFO]SchemeCacher: Expired -> {}\n", u"client://zan_carvester/file/\u4E2D");
  DebugWriteW(u"plain");
  // Putting the previous sink back before the vector goes out of scope keeps later output from
  // reaching the destroyed vector.
  SetDebugSink(previous);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"[INFO]SchemeCacher: Expired -> client://zan_carvester/file/\u4E2D\n",
                                                u"plain"}));
}

// Without a sink the text goes to stderr when ZAN_DEBUG=1 and nowhere
// otherwise; the test runs itself again to see both.
TEST(DebugOutputTest, StderrFollowsZanDebug) {
  // In the child, only the two writes run; their stderr is what the parent compares.
  if (std::getenv("ZAN_TEST_DEBUG_CHILD") != nullptr) {
    DebugPrintW("line {}", 1);
    DebugWriteW(u"second\n");
    return;
  }
  // readlink adds no terminating NUL, hence the zeroed buffer and the size less one.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const auto run = [&](const char* debug) {
    // The redirections apply left to right. 2>&1 points stderr at the pipe, then >/dev/null sends
    // stdout (gtest's own report) away, so only the debug text is read.
    const std::string command = std::string("ZAN_TEST_DEBUG_CHILD=1 ZAN_DEBUG=") + debug + " '" + self +
                                "' --gtest_filter=DebugOutputTest.StderrFollowsZanDebug 2>&1 >/dev/null";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::string("popen failed");
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    return output;
  };
  EXPECT_EQ(run("1"), "line 1\nsecond\n");
  // With "0" the child writes nothing, because StderrWanted accepts exactly "1".
  EXPECT_EQ(run("0"), "");
}

}  // namespace

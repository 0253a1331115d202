/*
 * Tests the stderr fallback of ShowMessage, a presenter answering in its place, and
 * IsInteractiveSession under combinations of environment variables. CaptureStderr points
 * descriptor 2 at a temporary file around one call and returns the bytes written there.
 */
#include "common/notify/Notifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"

namespace {

// What a function wrote to stderr.
template <typename F>
std::string CaptureStderr(F f) {
  testing_support::TempDir dir;
  const std::string path = dir.Narrow("err");
  // Flushing before redirecting keeps earlier buffered output out of the file, and flushing after
  // the call pushes the message in before descriptor 2 is restored.
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* file = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(file), 2);
  f();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  const auto bytes = testing_support::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(Notifier, WithoutAPresenterTheTextGoesToStderrWithTheDefaultAnswer) {
  MessageAnswer answer = MessageAnswer::kOk;
  const std::string err = CaptureStderr([&] {
    // The CR LF comes out as LF and a final LF is added; kCancel comes back because no presenter
    // is installed.
    answer = ShowMessage({u"错误：文件\r\nError : busy.", MessageIcon::kWarning, MessageButtons::kRetryCancel,
                          MessageAnswer::kCancel});
  });
  EXPECT_EQ(err, "错误：文件\nError : busy.\n");
  EXPECT_EQ(answer, MessageAnswer::kCancel);
}

TEST(Notifier, APresenterAnswersInstead) {
  std::u16string seen;
  const MessagePresenter old = SetMessagePresenter([&](const MessageRequest& request) {
    seen = request.text;
    return MessageAnswer::kRetry;
  });
  // Nothing was installed before, so the replaced presenter is empty. Installing an empty one
  // afterwards returns this test's presenter and restores the stderr path for later tests.
  EXPECT_FALSE(old);
  const std::string err = CaptureStderr([&] {
    EXPECT_EQ(ShowMessage({u"again?", MessageIcon::kError, MessageButtons::kRetryCancel, MessageAnswer::kCancel}),
              MessageAnswer::kRetry);
  });
  EXPECT_TRUE(SetMessagePresenter({}));
  EXPECT_EQ(seen, u"again?");
  EXPECT_EQ(err, "");
}

TEST(Notifier, InteractiveOnlyWithADisplayAndNotWhenAskedToBeQuiet) {
  struct Case {
    const char* quiet;
    const char* display;
    const char* wayland;
    bool interactive;
  };
  // An empty DISPLAY and WAYLAND_DISPLAY count as unset, and ZAN_NONINTERACTIVE set to "0" does
  // not silence a session.
  const Case cases[] = {
      {nullptr, ":0", nullptr, true},       {nullptr, nullptr, "wayland-0", true}, {"0", ":0", nullptr, true},
      {"1", ":0", "wayland-0", false},      {nullptr, nullptr, nullptr, false},    {nullptr, "", "", false},
  };
  for (const Case& c : cases) {
    ScopedEnv quiet("ZAN_NONINTERACTIVE", c.quiet);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(IsInteractiveSession(), c.interactive) << (c.quiet ? c.quiet : "-") << (c.display ? c.display : "-");
  }
}

}  // namespace

#include "launcher/startup/RunLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/notify/Notifier.h"
#include "common/stream/KaFileStreams.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "launcher/update/LauncherUi.h"

namespace {

using testing_support::TempDir;

// Records the messages the launcher shows.
class MessageLog {
 public:
  MessageLog() {
    SetMessagePresenter([this](const MessageRequest& request) {
      messages.push_back(WideToUtf8(request.text));
      return request.defaultAnswer;
    });
  }
  ~MessageLog() { SetMessagePresenter({}); }
  std::vector<std::string> messages;
};

// A launcher folder the launcher may not write ends it with the folder
// message before it does anything else; as root every folder is writable,
// so the probe is replaced.
TEST(RunLauncher, AFolderItCannotWriteEndsTheLauncher) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  MessageLog log;
  HeadlessLauncherUi ui;
  LauncherContext context;
  context.launcherPath = dir.Wide("Launcher");
  context.ui = &ui;
  std::u16string probed;
  context.folderWritable = [&](std::u16string_view folder) {
    probed = folder;
    return false;
  };
  EXPECT_EQ(RunLauncher(context), 1);
  EXPECT_EQ(WideToUtf8(probed), dir.Narrow(""));
  EXPECT_EQ(log.messages,
            std::vector<std::string>{"错误：应用程序目录无权写入。\r\nError : The program folder can't write."});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "not even the launcher's lock was taken";
}

// The second stage that cannot put its copy in place (another launcher
// holds the old one past the start's deadline) says so and leaves the old
// launcher where it was, and nothing beside it.
TEST(RunLauncher, ASecondStageThatCannotReplaceKeepsTheOldLauncher) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  std::filesystem::create_directory(dir.path() / "install");
  testing_support::WriteFileBytes(dir.path() / "install" / "Launcher", {'o', 'l', 'd'});
  KaIFileStream reader(dir.Wide("install/Launcher"), kStreamShareRead | kStreamShareWrite);
  ASSERT_TRUE(reader.Open());
  MessageLog log;
  HeadlessLauncherUi ui;
  LauncherContext context;
  context.commandLine = u"update:" + Utf8ToWide(dir.Narrow("install/Launcher")) + u",open:";
  context.launcherPath = dir.Wide("install/NewLauncher.dat");
  context.ui = &ui;
  context.folderWritable = [](std::u16string_view) { return true; };
  context.busyWait = std::chrono::milliseconds(100);
  EXPECT_EQ(RunLauncher(context), 1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "ERROR : 0001\r\n\r\ncannot replace the old launcher: " + dir.Narrow("install/Launcher") +
                                 " stayed in use by another program");
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "install" / "Launcher"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "install"),
                          std::filesystem::directory_iterator()),
            1);
}

// A command line naming files elsewhere is no stage of a self-update: they
// are neither replaced nor deleted, and the start goes on as a normal one.
TEST(RunLauncher, StagesOnlyTouchFilesBesideTheLauncher) {
  TempDir dir;
  TempDir elsewhere;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  ScopedEnv servers("ZAN_UPDATE_SERVERS", "http://127.0.0.1:1/pin/?app=%s&lcid=%u");
  std::filesystem::create_directory(dir.path() / "install");
  testing_support::WriteFileBytes(dir.path() / "install" / "Launcher", {'n', 'e', 'w'});
  testing_support::WriteFileBytes(elsewhere.path() / "victim", {'m', 'i', 'n', 'e'});
  const std::u16string victim = elsewhere.Wide("victim");
  for (const std::u16string key : {u"update:", u"del:"}) {
    MessageLog log;
    HeadlessLauncherUi ui;
    LauncherContext context;
    context.commandLine = key + victim;
    context.launcherPath = Utf8ToWide((dir.path() / "install" / "Launcher").string());
    context.ui = &ui;
    context.folderWritable = [](std::u16string_view) { return true; };
    EXPECT_EQ(RunLauncher(context), 1);
    EXPECT_EQ(log.messages,
              std::vector<std::string>{"错误：错误的配置文件，请重新安装软件！\r\n\r\nError: Wrong application's "
                                       "configuration file!\r\n\r\nno update server answered, and there is no "
                                       "public.pin to go on with (it is missing or not an option file)"})
        << "a normal start, which finds no manifest";
    EXPECT_EQ(testing_support::ReadFileBytes(elsewhere.path() / "victim"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  }
}

}  // namespace

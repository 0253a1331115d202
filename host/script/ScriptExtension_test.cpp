#include "host/script/ScriptExtension.h"

#include <gtest/gtest.h>

#include "common/testing/TestSupport.h"
#include "host/core/ZANKaCore.h"
#include "host/testing/UiPacks.h"

namespace {

// The extension's name and script file come from the launch options (here
// "public.pin"); the script is read from the UI packs as UTF-8.
TEST(ScriptExtensionTest, ReadsTheScriptNamedByTheOptions) {
  testing_support::TempDir dir;
  const std::string pin = "python3 " + (testing_support::SourceDir() / "tests" / "pinpack" / "pinpack.py").string() +
                          " write '" + dir.Narrow("public.pin") + "' --key " + std::to_string(PinPack::kOptionFileKey) +
                          R"( --entries '[["Zan_Carvester/name", "v8/zan"], ["Zan_Carvester/extension", "ext/API.js"]]')";
  ASSERT_EQ(testing_support::RunCommand(pin).status, 0);
  host_testing::MakeUiPack(dir.path() / "ui.zip", {{"ext/api.js", "native function version(); // \xC3\xA9"}, {"empty.js", ""}});
  ZANKaCoreSettings settings;
  settings.programFolder = dir.Wide("");
  ZANKaCore core(std::move(settings));

  std::u16string name, script;
  EXPECT_FALSE(ReadExtensionScript(core, name, script));  // no packs loaded yet
  ASSERT_TRUE(core.uiFiles().LoadPacks({u"ui.zip"}, dir.Wide(""), u""));
  ASSERT_TRUE(ReadExtensionScript(core, name, script));
  EXPECT_EQ(name, u"v8/zan");
  EXPECT_EQ(script, u"native function version(); // \u00e9");

  // An empty file is an empty script, not a missing one.
  const std::string handOff = "python3 " + (testing_support::SourceDir() / "tests" / "pinpack" / "pinpack.py").string() +
                              " write '" + dir.Narrow("handoff.pin") + "' --key " + std::to_string(PinPack::kManifestKey) +
                              R"( --entries '[["Zan_Carvester/extension", "empty.js"]]')";
  ASSERT_EQ(testing_support::RunCommand(handOff).status, 0);
  const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(dir.path() / "handoff.pin");
  ASSERT_TRUE(core.LoadServerOptions(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(ReadExtensionScript(core, name, script));
  EXPECT_EQ(name, u"v8/zan");
  EXPECT_TRUE(script.empty());
}

}  // namespace

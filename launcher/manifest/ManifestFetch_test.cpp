#include "launcher/manifest/ManifestFetch.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/pin/PinPack.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "tests/http/ServerProcess.h"

namespace {

using testing_support::TempDir;

// Every server but the last fails in its own way; only the last one gives
// the manifest, which an independent encoder wrote.
TEST(ManifestFetch, TheFirstServerThatGivesAManifestWins) {
  TempDir dir;
  const std::string manifest = dir.Narrow("manifest.pin");
  ASSERT_EQ(testing_support::RunPython(
                "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
                {(testing_support::SourceDir() / "tests/pinpack/pinpack.py").string(), "write", manifest, "--key",
                 "0x71D4B26E", "--entries", R"([["vendor", "Movra"], ["Zan_Carvester/version", "3"]])"}),
            0);
  http_test::ServerProcess faults(testing_support::SourceDir().string(), "fault_server.py",
                                  {manifest, dir.Narrow("faults.log")});
  const std::vector<std::u16string> urls = {
      u"http://127.0.0.1:1/pin/?app=Zan_Carvester&lcid=2052",  // nobody listens
      Utf8ToWide(faults.Url("/short/pin")),                    // breaks off halfway
      Utf8ToWide(faults.Url("/silent-once/pin")),              // never answers
      Utf8ToWide(faults.Url("/huge/pin")),                     // claims 5 GiB
      Utf8ToWide(faults.Url("/echo/pin")),                     // answers, but no manifest
      Utf8ToWide(faults.Url("/ranges/pin?app=Zan_Carvester&lcid=2052")),
  };
  PinPack got;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchManifest(urls, got, std::chrono::seconds(1)), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(15));
  EXPECT_EQ(got.GetEntries(), (PinPack::Entries{{u"vendor", u"Movra"}, {u"Zan_Carvester/version", u"3"}}));

  EXPECT_EQ(FetchManifest({urls.begin(), urls.end() - 1}, got, std::chrono::seconds(1)), -1);
  EXPECT_TRUE(got.GetEntries().empty());

  // A server that never answers does not hold up one that does.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchManifest({Utf8ToWide(faults.Url("/silent-once/pin2")), urls.back()}, got, std::chrono::seconds(60)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));
}

}  // namespace

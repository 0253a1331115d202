#pragma once

// The servers the download tests fetch from, over files of a fixed pattern
// (header only: the downloader's tests and the page's download functions'
// tests include it).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/http/HttpDownloader.h"
#include "common/testing/TestSupport.h"
#include "tests/http/ServerProcess.h"

namespace http_test {

// size bytes of a pattern that seed picks (xorshift): every call with the
// same arguments gives the same bytes.
inline std::vector<uint8_t> TestBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return bytes;
}

inline constexpr size_t kDataSize = 300 * 1024 + 17;
inline constexpr size_t kSmallSize = 1003;

// The files (data.bin: TestBytes(kDataSize, 1); small.bin: TestBytes(kSmallSize,
// 2); empty.bin; slow.bin: 4 MiB) and the servers over them: nginx (with TLS,
// its slow locations at 256 KiB/s a connection) and the fault server over
// data.bin, logging to faults.log beside it.
struct DownloadServers {
  DownloadServers() {
    testing_support::WriteFileBytes(files.path() / "data.bin", TestBytes(kDataSize, 1));
    testing_support::WriteFileBytes(files.path() / "small.bin", TestBytes(kSmallSize, 2));
    testing_support::WriteFileBytes(files.path() / "empty.bin", {});
    testing_support::WriteFileBytes(files.path() / "slow.bin", TestBytes(4 << 20, 3));
    const std::string source = testing_support::SourceDir().string();
    nginx = std::make_unique<ServerProcess>(source, "nginx_server.py",
                                            std::vector<std::string>{files.path().string(), "--tls", "--rate", "256k"});
    faults = std::make_unique<ServerProcess>(
        source, "fault_server.py", std::vector<std::string>{files.Narrow("data.bin"), files.Narrow("faults.log")});
  }
  testing_support::TempDir files;
  std::unique_ptr<ServerProcess> nginx;
  std::unique_ptr<ServerProcess> faults;
};

// The servers of this test program, started when a test first needs them and
// stopped when the program ends.
inline DownloadServers& TestServers() {
  static DownloadServers servers;
  return servers;
}

// Downloader settings for the tests: short enough that the fault cases end
// quickly, long enough that a loaded machine (CI runs the suites side by
// side) does not miss them; the test servers' certificate authority trusted.
inline HttpDownloader::Settings FastSettings() {
  HttpDownloader::Settings settings;
  settings.connectionIdleMs = 3000;
  settings.stallMs = 6000;
  settings.retryPauseMs = 20;
  settings.maxRetryPauseMs = 160;
  settings.extraCaFile = TestServers().nginx->Value("ca");
  return settings;
}

// What curl fetches from url (following redirects, trusting the test
// servers' certificate authority), with more of curl's flags.
inline std::vector<uint8_t> CurlFetch(const std::string& url, const std::string& flags = "") {
  testing_support::TempDir dir;
  const std::string out = dir.Narrow("curl.out");
  const std::string command = "curl -s --fail " + flags + " --cacert '" + TestServers().nginx->Value("ca") +
                              "' -L -o '" + out + "' '" + url + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return testing_support::ReadFileBytes(out);
}

}  // namespace http_test

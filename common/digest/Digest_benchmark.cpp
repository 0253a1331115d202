// Throughput of the file digests (SHA-256 as "hashFile" computes it, MD5 as
// the list-file check computes it) against `openssl dgst` on the same file in
// the same run. Both read the file from the page cache: it is read once
// before the first measurement.
//
//   Digest_benchmark [--size=BYTES] [--dir=FOLDER] [--repeat=N]
//
// Defaults: 1 GiB, $TMPDIR or /tmp, best of 3 runs each. The file is removed
// at the end.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/stream/KaFileStreams.h"
#include "common/testing/BenchmarkFile.h"
#include "common/text/Utf.h"

extern char** environ;

namespace {

// Runs `openssl dgst -<algorithm> path` and returns the digest it printed in
// upper-case hexadecimal (empty on failure).
std::string OpenSslDigest(const std::string& algorithm, const std::string& path) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  const std::string flag = "-" + algorithm;
  char* argv[] = {const_cast<char*>("openssl"), const_cast<char*>("dgst"), const_cast<char*>(flag.c_str()),
                  const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "openssl", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipefd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipefd[0]);
  if (spawned != 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const size_t at = out.rfind("= ");
  if (at == std::string::npos) return {};
  std::string hex = out.substr(at + 2);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

std::string HexOf(const std::string& digest) {
  std::u16string text;
  HexEncodeW(reinterpret_cast<const uint8_t*>(digest.data()), static_cast<uint32_t>(digest.size()), text);
  return WideToUtf8(text);
}

// Seconds that work takes; result keeps its answer.
double Seconds(const std::function<std::string()>& work, std::string& result) {
  const auto start = std::chrono::steady_clock::now();
  result = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::FileBenchmarkOptions options;
  if (!testing_support::ParseFileBenchmarkOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], testing_support::kFileBenchmarkUsage);
    return 2;
  }
  const std::string path = options.dir + "/zan-digest-benchmark-" + std::to_string(::getpid()) + ".bin";
  if (!testing_support::MakeCachedNoiseFile(path, options.size)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    ::unlink(path.c_str());
    return 1;
  }
  const std::u16string wide = Utf8ToWide(path);
  const double mib = static_cast<double>(options.size) / (1 << 20);

  struct Algorithm {
    const char* name;
    const char* openssl;
    std::function<std::string()> ours;
  };
  const Algorithm algorithms[] = {
      {"SHA-256 (FileSha256)", "sha256",
       [&] {
         std::string digest;
         return FileSha256(wide, digest) ? HexOf(digest) : std::string();
       }},
      {"MD5 (StreamMd5 of a file stream)", "md5",
       [&] {
         KaIFileStream in(wide, kStreamShareRead);
         std::string digest;
         return StreamMd5(in, digest) ? HexOf(digest) : std::string();
       }},
  };

  std::printf("file: %s, %.0f MiB, best of %d runs each, page cache warm\n", path.c_str(), mib, options.repeat);
  std::printf("%-34s %12s %12s %8s\n", "digest", "ours MiB/s", "openssl MiB/s", "ratio");
  bool agreed = true;
  for (const Algorithm& a : algorithms) {
    std::string ours, theirs;
    double oursTime = 1e300, theirsTime = 1e300;
    // Interleaved, so that both see the same machine state.
    for (int i = 0; i < options.repeat; ++i) {
      oursTime = std::min(oursTime, Seconds(a.ours, ours));
      theirsTime = std::min(theirsTime, Seconds([&] { return OpenSslDigest(a.openssl, path); }, theirs));
    }
    const bool same = !ours.empty() && ours == theirs;
    agreed = agreed && same;
    std::printf("%-34s %12.0f %12.0f %8.3f%s\n", a.name, mib / oursTime, mib / theirsTime, theirsTime / oursTime,
                same ? "" : "  (digests differ!)");
  }
  ::unlink(path.c_str());
  return agreed ? 0 : 1;
}

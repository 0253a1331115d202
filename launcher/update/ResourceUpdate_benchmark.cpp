// The launcher's resource update against aria2c, measured in the same run: 200
// files of 256 MiB in all (sizes from 16 KiB to a few MiB, about half of
// each compressible), served gzip-compressed by a local nginx (started here,
// on 127.0.0.1).
//
// - ours: UpdateRunner::UpdateResources into an empty program folder: each
//   file downloaded on two connections, inflated beside its target, its size
//   and SHA-1 checked, synced and renamed into place, each install on a
//   thread beside the next download; also without that overlap (one
//   resource a run);
// - peer: `aria2c -x2 -s2 -j1` (the same two connections, one file at a
//   time) fetching the same list, then `gzip -d` inflating the files and
//   `sha1sum -c` checking them, timed as one. The peer's inflating and
//   checking run as two extra processes over all files; ours run per file.
//
// Goal: at most 1.1 times the peer's time. Every output is checked by SHA-1.
// Before each run the page cache is written back (sync); each side runs three
// times, in turns, and the median counts. Not run in CI.
//
// First, the cost of a start with N resources that are all current, with
// nothing to download, for N = 250 and N = 8,000 files of 4 KiB in one
// folder, in the same run:
// - ours: what a start does with the installed files: RemoveLeftovers (the
//   leftovers of killed launchers, each folder read once) and
//   IsResourceCurrent of every resource (its size and SHA-1);
// - peer: `sha1sum -c` of the same files (the same hashing, one process).
// Goal: the cost per resource of the two starts within 1.5 times of each
// other (a start must not read the folder once per resource). Files in the
// page cache for both sides; each side runs five times, in turns, and the
// median counts.
//
//   ResourceUpdate_benchmark [total MiB, default 256] [files, default 200]
//   ResourceUpdate_benchmark start      (the start alone)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <cryptopp/sha.h>
#include <zlib.h>

#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/http/HttpDownloader.h"
#include "common/path/ConfinedFolder.h"
#include "common/text/Utf.h"
#include "launcher/manifest/ResourceCheck.h"
#include "launcher/update/Leftovers.h"
#include "launcher/update/UpdateRunner.h"
#include "launcher/update/UpdateView.h"
#include "tests/http/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path().parent_path();

struct Resource {
  std::string name;
  std::string sha1;  // 20 bytes
  uint32_t size = 0;
};

// Bytes of which about half compress: runs of random words and of text.
std::vector<uint8_t> Content(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  static const char kText[] = "frame 0042 palette index offset width height ";
  for (size_t i = 0; i < size;) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const size_t run = std::min<size_t>(size - i, 256 + (state & 1023));
    for (size_t j = 0; j < run; ++j, ++i) {
      bytes[i] = (state >> 40) & 1 ? static_cast<uint8_t>(kText[j % (sizeof kText - 1)])
                                   : static_cast<uint8_t>(state >> (8 * (j % 8)));
      if (j % 8 == 7) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
      }
    }
  }
  return bytes;
}

bool WriteGzip(const fs::path& path, const std::vector<uint8_t>& data) {
  gzFile out = gzopen(path.c_str(), "wb6");
  if (!out) return false;
  const bool written = gzwrite(out, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
  return gzclose(out) == Z_OK && written;
}

// 200 sizes from 16 KiB up, growing geometrically, scaled to the total.
std::vector<size_t> Sizes(uint64_t total, int count) {
  std::vector<double> weights;
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += weights.emplace_back(std::pow(1.025, i));
  std::vector<size_t> sizes;
  uint64_t given = 0;
  for (int i = 0; i < count; ++i) {
    const size_t size = i + 1 == count ? total - given : static_cast<size_t>(total * weights[i] / sum);
    sizes.push_back(std::max<size_t>(size, 16 << 10));
    given += sizes.back();
  }
  return sizes;
}

double Timed(const std::function<bool()>& run) {
  const auto begin = std::chrono::steady_clock::now();
  const bool ok = run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return ok ? seconds : -1;
}

bool AllMatch(const fs::path& folder, const std::vector<Resource>& resources) {
  for (const Resource& resource : resources) {
    std::string sha1;
    if (FileSha1(Utf8ToWide((folder / resource.name).string()), sha1) == 0 || sha1 != resource.sha1) return false;
  }
  return true;
}

// overlapped: the runner's own way, each install beside the next download;
// otherwise one resource a run, so that every install ends before the next
// download starts (the figure without the install thread).
bool Ours(const std::string& base, const fs::path& folder, const std::vector<Resource>& resources, bool overlapped) {
  std::vector<ResourceEntry> entries;
  for (const Resource& resource : resources) {
    ResourceEntry entry;
    entry.local = {Utf8ToWide(folder.string() + "/"), Utf8ToWide(resource.name)};
    entry.url = Utf8ToWide(base + resource.name + ".gz");
    entry.size = resource.size;
    entry.sha1 = resource.sha1;
    entries.push_back(entry);
  }
  ConfinedFolder installation;
  std::string error;
  if (!installation.Open(Utf8ToWide(folder.string()), error)) return false;
  HttpDownloader downloader;
  UpdateRunner runner(downloader, installation);
  SilentUpdateView view;
  if (overlapped) return runner.UpdateResources(entries, view) == UpdateRunner::Result::kDone;
  for (const ResourceEntry& entry : entries)
    if (runner.UpdateResources({entry}, view) != UpdateRunner::Result::kDone) return false;
  return true;
}

// A line of the list that `sha1sum -c` checks.
std::string Sha1SumLine(const std::string& sha1, const std::string& name) {
  std::u16string hex;
  HexEncodeW(reinterpret_cast<const uint8_t*>(sha1.data()), 20, hex);
  std::string lower = WideToUtf8(hex);
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  return lower + "  " + name + "\n";
}

bool Peer(const std::string& base, const fs::path& folder, const std::vector<Resource>& resources,
          const fs::path& work) {
  const fs::path list = work / "aria2.list";
  const fs::path sums = work / "sha1.list";
  {
    std::ofstream urls(list);
    std::ofstream digests(sums);
    for (const Resource& resource : resources) {
      urls << base << resource.name << ".gz\n  out=" << resource.name << ".gz\n";
      digests << Sha1SumLine(resource.sha1, resource.name);
    }
  }
  const std::string dir = folder.string();
  const std::string command = "aria2c -x2 -s2 -j1 -q --allow-overwrite=true --auto-file-renaming=false -d '" + dir +
                              "' -i '" + list.string() + "' && cd '" + dir + "' && gzip -d -f *.gz && sha1sum -c --quiet '" +
                              sums.string() + "'";
  return std::system(command.c_str()) == 0;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.front() < 0 ? -1 : times[times.size() / 2];
}

struct StartTimes {
  double ours = -1;
  double peer = -1;
};

// A start with count current resources of 4 KiB in the folder "game" of an
// installation in top.
StartTimes MeasureStart(const fs::path& top, int count) {
  constexpr size_t kSize = 4096;
  fs::create_directories(top / "game");
  UpdateDecision decision;
  decision.kind = UpdateDecision::Kind::kResources;
  {
    std::ofstream sums(top / "sha1.list");
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "res%05d.bin", i);
      const std::vector<uint8_t> data = Content(kSize, static_cast<uint64_t>(i) + 11);
      std::ofstream(top / "game" / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), kSize);
      ResourceEntry entry;
      entry.listed = Utf8ToWide(name);
      entry.local = {Utf8ToWide(top.string() + "/"), u"game/" + entry.listed};
      entry.size = static_cast<uint32_t>(kSize);
      entry.sha1.resize(CryptoPP::SHA1::DIGESTSIZE);
      CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(entry.sha1.data()), data.data(), kSize);
      sums << Sha1SumLine(entry.sha1, std::string("game/") + name);
      decision.resources.push_back(std::move(entry));
    }
  }
  ConfinedFolder installation;
  std::string error;
  if (!installation.Open(Utf8ToWide(top.string()), error)) return {};
  const std::u16string launcher = Utf8ToWide((top / "Launcher").string());
  const auto ours = [&] {
    RemoveLeftovers(installation, launcher, decision);
    return std::all_of(decision.resources.begin(), decision.resources.end(),
                       [&](const ResourceEntry& entry) { return IsResourceCurrent(installation, entry); });
  };
  const std::string check = "cd '" + top.string() + "' && sha1sum -c --quiet sha1.list";
  const auto peer = [&] { return std::system(check.c_str()) == 0; };
  std::vector<double> ourTimes;
  std::vector<double> peerTimes;
  for (int round = 0; round < 5; ++round) {
    ourTimes.push_back(Timed(ours));
    peerTimes.push_back(Timed(peer));
  }
  return {Median(ourTimes), Median(peerTimes)};
}

// The cost of a start against the number of resources; false when a side
// failed.
bool StartCost(const fs::path& work) {
  std::printf("A start with every resource current (4 KiB files in one folder, medians of 5):\n");
  std::printf("  %6s %12s %14s %12s %10s\n", "N", "launcher", "per resource", "sha1sum -c", "/ sha1sum");
  double perResource[2] = {};
  const int counts[2] = {250, 8000};
  for (int i = 0; i < 2; ++i) {
    const StartTimes times = MeasureStart(work / ("start-" + std::to_string(counts[i])), counts[i]);
    if (times.ours < 0 || times.peer < 0) {
      std::printf("  %6d FAILED\n", counts[i]);
      return false;
    }
    perResource[i] = times.ours / counts[i];
    std::printf("  %6d %9.1f ms %11.1f us %9.1f ms %10.2f\n", counts[i], times.ours * 1e3, perResource[i] * 1e6,
                times.peer * 1e3, times.ours / times.peer);
  }
  const double growth = perResource[1] / perResource[0];
  const bool met = growth <= 1.5 && growth >= 1 / 1.5;
  std::printf("  per resource, N = 8000 against N = 250: %.2f  [within 1.5x] %s\n\n", growth, met ? "met" : "MISSED");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool startOnly = argc > 1 && std::string(argv[1]) == "start";
  const uint64_t mebibytes = argc > 1 && !startOnly ? std::strtoull(argv[1], nullptr, 10) : 256;
  const int count = argc > 2 ? std::atoi(argv[2]) : 200;
  const fs::path work = fs::temp_directory_path() / ("zan-launcher-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "root");
  const bool started = StartCost(work);
  if (startOnly || !started) {
    fs::remove_all(work);
    return started ? 0 : 1;
  }

  std::vector<Resource> resources;
  uint64_t compressed = 0;
  const std::vector<size_t> sizes = Sizes(mebibytes << 20, count);
  for (int i = 0; i < count; ++i) {
    Resource resource;
    resource.name = "res" + std::to_string(i) + ".bin";
    const std::vector<uint8_t> data = Content(sizes[i], static_cast<uint64_t>(i) + 7);
    resource.sha1.resize(CryptoPP::SHA1::DIGESTSIZE);
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(resource.sha1.data()), data.data(), data.size());
    resource.size = static_cast<uint32_t>(data.size());
    if (!WriteGzip(work / "root" / (resource.name + ".gz"), data)) return 1;
    compressed += fs::file_size(work / "root" / (resource.name + ".gz"));
    resources.push_back(resource);
  }
  std::printf("%d files, %.1f MiB, %.1f MiB compressed\n", count, static_cast<double>(mebibytes),
              static_cast<double>(compressed) / (1 << 20));

  int status = 0;
  {
    http_test::ServerProcess nginx(kSourceDir.string(), "nginx_server.py", {(work / "root").string()});
    const std::string base = nginx.Url("/files/");
    struct Side {
      const char* name;
      std::function<bool(const fs::path&)> run;
      std::vector<double> times;
    };
    std::vector<Side> sides = {
        {"launcher", [&](const fs::path& folder) { return Ours(base, folder, resources, true); }, {}},
        {"launcher, no overlap", [&](const fs::path& folder) { return Ours(base, folder, resources, false); }, {}},
        {"aria2c+gzip+sha1sum", [&](const fs::path& folder) { return Peer(base, folder, resources, work); }, {}},
    };
    for (int round = 0; round < 3; ++round) {
      for (Side& side : sides) {
        const fs::path folder = work / "out";
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::sync();
        const double seconds = Timed([&] { return side.run(folder); });
        side.times.push_back(seconds >= 0 && AllMatch(folder, resources) ? seconds : -1);
      }
    }
    std::vector<double> medians;
    for (Side& side : sides) {
      std::sort(side.times.begin(), side.times.end());
      const double median = side.times.front() < 0 ? -1 : side.times[1];
      std::printf("  %-22s %7.2f s %8.1f MiB/s%s\n", side.name, median, static_cast<double>(mebibytes) / median,
                  median < 0 ? "   FAILED or wrong bytes" : "");
      medians.push_back(median);
    }
    if (medians[0] > 0 && medians[1] > 0 && medians[2] > 0) {
      const double ratio = medians[0] / medians[2];
      std::printf("\n  time / peer's time  %5.2f  [<= 1.10] %s\n", ratio, ratio <= 1.1 ? "met" : "MISSED");
      std::printf("  without the overlap %5.2f\n", medians[1] / medians[2]);
    } else {
      status = 1;
    }
  }
  fs::remove_all(work);
  return status;
}

// Vro::ExtractSubFiles: entries' bytes as files.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <vector>

#include "common/stream/KaBaseFileStream.h"
#include "common/system/UniqueFd.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/EntryCopyPool.h"
#include "formats/extract/OutputFile.h"

namespace {

// Entries of an archive that is not a file of its own are copied in large
// blocks, one read and one write each.
constexpr uint32_t kCopyBlock = 1u << 20;
// Entries of an archive file are copied by a few threads at a time, so that
// many small entries go as fast as one large file.
constexpr unsigned kCopyThreads = 4;
constexpr size_t kCopyWindow = 16;

bool InSource(KaIStream& source, const VroSubFile& entry, std::string& error) {
  if (source.Open() && uint64_t{entry.offset} + entry.size <= source.GetSize()) return true;
  error = "the entry's bytes lie outside the archive";
  return false;
}

bool CopyEntry(KaIStream& source, const VroSubFile& entry, KaIStream& out, std::vector<uint8_t>& block,
               std::string& error) {
  if (!source.Seek(entry.offset, kSeekBegin)) {
    error = "cannot reach the entry's bytes";
    return false;
  }
  block.resize(std::min(entry.size, kCopyBlock));
  for (uint32_t done = 0; done < entry.size;) {
    const uint32_t n = std::min(entry.size - done, kCopyBlock);
    if (!source.Read(block.data(), n)) {
      error = "cannot read the entry's bytes";
      return false;
    }
    if (!out.Write(block.data(), n)) return false;
    done += n;
  }
  return true;
}

// A descriptor of the archive's file, so that entries are copied inside the
// kernel (as cp does). Only for a source that is a file on disk whose path
// still names a file of the source's size; the source's buffered writes are
// pushed out first. Empty otherwise: the stream is used.
UniqueFd SourceDescriptor(KaIStream& source) {
  auto* file = dynamic_cast<KaBaseFileStream*>(&source);
  if (!file || file->Path().empty() || !file->Open()) return {};
  if (file->GetFlags() & kStreamWritable) file->Flush();
  UniqueFd fd(::open(WideToUtf8(file->Path()).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != file->GetSize()) return {};
  return fd;
}

}  // namespace

bool Vro::ExtractSubFiles(const std::vector<std::u16string>& names, const std::u16string& output,
                          const VRO_EXOPT* options, VroCallback callback) {
  VroReporter reporter(std::move(callback), kVroOpExtractSubFiles);
  const uint32_t total = static_cast<uint32_t>(names.size());
  std::vector<uint8_t> block;
  const UniqueFd descriptor = source_ ? SourceDescriptor(*source_) : UniqueFd();
  std::optional<EntryCopyPool> pool;
  if (descriptor && total > 1) pool.emplace(descriptor.Get(), kCopyThreads);

  // Copies handed to the pool, by slot (the entry's position in names), and
  // the paths they write: an entry whose path is being written waits, so
  // the later entry's bytes always end up in the file.
  struct Pending {
    EntryCopyPool::Job job;
    std::u16string target;
  };
  std::map<size_t, Pending> pending;
  std::set<std::u16string> busyPaths;
  std::string why;

  // The answer to a failed entry: true to go on (skipped, or handed back to
  // the pool), false to stop. `retry` writes the entry again right here.
  const auto decide = [&](size_t slot, const std::u16string& target, const std::function<bool()>& retry) {
    for (;;) {
      if (!reporter.HasCallback()) return false;
      const int32_t answer =
          reporter.Ask(VRO_STATUS_QUESTION_1, names[slot], -1, target, static_cast<uint32_t>(slot + 1), total);
      if (answer == 1) return true;
      if (answer != kVroAnswerRetry) return false;
      if (retry()) return true;
    }
  };
  const auto settle = [&] {
    EntryCopyPool::Result result = pool->Wait();
    Pending done = std::move(pending.at(result.slot));
    pending.erase(result.slot);
    busyPaths.erase(done.job.path);
    if (result.ok) return true;
    why = result.error;
    return decide(result.slot, done.target, [&] {
      pending[result.slot] = done;
      busyPaths.insert(done.job.path);
      pool->Submit(done.job);
      return true;
    });
  };
  const auto stop = [&] {
    while (pool && pool->InFlight()) pool->Wait();
    return Fail(why);
  };

  for (uint32_t done = 1; done <= total; ++done) {
    const std::u16string& name = names[done - 1];
    const VroSubFile* entry = FindSubFile(name);
    if (!entry || entry->IsPasswordTagged()) continue;
    why.clear();
    const std::optional<std::u16string> path = SubFileOutputPath(output, path_, *entry, options, &why);
    const std::u16string target = path.value_or(output);
    if (reporter.HasCallback()) {
      int32_t answer;
      while ((answer = reporter.Progress(name, -1, target, done, total)) == kVroAnswerRetry) {
      }
      if (answer == kVroAnswerStop) {
        why = "stopped";
        return stop();
      }
      if (answer == 1) continue;
    }
    const auto copy = [&](KaIStream& out, std::string& reason) { return CopyEntry(*source_, *entry, out, block, reason); };
    const auto writeHere = [&] {
      if (!path) return false;  // why tells
      if (!source_) {
        why = "the archive has no source";
        return false;
      }
      if (!InSource(*source_, *entry, why)) return false;
      if (descriptor) return CopyToOutputFile(*path, descriptor.Get(), entry->offset, entry->size, why);
      return WriteOutputFile(*path, copy, why);
    };
    if (pool && path && InSource(*source_, *entry, why)) {
      while (busyPaths.count(*path) || pool->InFlight() >= kCopyWindow) {
        if (!settle()) return stop();
      }
      Pending job{{done - 1u, *path, entry->offset, entry->size}, target};
      busyPaths.insert(*path);
      pending.emplace(done - 1u, job);
      pool->Submit(std::move(job.job));
      continue;
    }
    if (!writeHere() && !decide(done - 1u, target, writeHere)) return stop();
  }
  while (pool && pool->InFlight()) {
    if (!settle()) return stop();
  }
  return true;
}

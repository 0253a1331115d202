// Vro::ExtractSubFiles: entries' bytes as files.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "common/text/TextFormat.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/EntryCopyPool.h"
#include "formats/extract/EntrySource.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/ExtractThreads.h"
#include "formats/extract/OutputFile.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Entries of an archive that is not a file of its own are copied in large
// blocks, one read and one write each.
constexpr uint32_t kCopyBlock = 1u << 20;
// Entries of an archive file are copied by a few threads at a time, so that
// many small entries go as fast as one large file.
std::atomic<unsigned> copyThreads{4};
constexpr size_t kCopyWindow = 16;

bool InSource(KaIStream& source, const VroSubFile& entry, std::string& error) {
  if (!source.Open()) {
    error = Reason(reasons::kArchiveCannotBeRead);
    return false;
  }
  const uint64_t end = uint64_t{entry.offset} + entry.size;
  if (end <= source.GetSize()) return true;
  error = Reason(reasons::kDataPastEnd, entry.offset, end, source.GetSize());
  return false;
}

bool CopyEntry(KaIStream& source, const VroSubFile& entry, KaIStream& out, std::vector<uint8_t>& block,
               std::string& error) {
  if (!source.Seek(entry.offset, kSeekBegin)) {
    error = Reason(reasons::kCannotReachEntryBytes);
    return false;
  }
  block.resize(std::min(entry.size, kCopyBlock));
  for (uint32_t done = 0; done < entry.size;) {
    const uint32_t n = std::min(entry.size - done, kCopyBlock);
    if (!source.Read(block.data(), n)) {
      error = Reason(reasons::kCannotReadEntryBytes);
      return false;
    }
    if (!out.Write(block.data(), n)) return false;
    done += n;
  }
  return true;
}

}  // namespace

void SetExtractCopyThreads(unsigned threads) { copyThreads = std::max(threads, 1u); }

unsigned ExtractCopyThreads() { return copyThreads; }

bool Vro::ExtractSubFiles(const std::vector<std::u16string>& names, const std::u16string& output,
                          const VRO_EXOPT* options, VroCallback callback, uint32_t* written) {
  VroReporter reporter(std::move(callback), kVroOpExtractSubFiles);
  const uint32_t total = static_cast<uint32_t>(names.size());
  std::vector<uint8_t> block;
  EntrySource file;
  const bool fromFile = source_ && file.Open(*source_);
  // Every target of one call lies beneath the same folder, so the folder,
  // once open, stays the same for the copies under way.
  OutputFolder outputFolder(written);
  std::optional<EntryCopyPool> pool;
  const unsigned threads = copyThreads;
  if (fromFile && total > 1 && threads > 1) pool.emplace(file, threads);

  // Copies handed to the pool, by slot (the entry's position in names), and
  // the paths they write: an entry whose path is being written waits, so
  // the later entry's bytes always end up in the file.
  std::map<size_t, EntryCopyPool::Job> pending;
  std::set<std::u16string> busyPaths;
  std::string why;

  // While the user is asked, copies of the pool wait to take their places,
  // so that after an answer "stop" (Stop, below) no file appears.
  const auto ask = [&](auto question) {
    std::unique_lock<std::mutex> held;
    if (pool) held = pool->HoldFiles();
    const int32_t answer = question();
    return std::make_pair(answer, std::move(held));
  };
  // Ends the call early, with `held` (or, without, a hold taken now): the
  // copies under way are discarded rather than put in place.
  const auto stop = [&](std::unique_lock<std::mutex> held) {
    if (pool) {
      if (!held.owns_lock()) held = pool->HoldFiles();
      pool->Stop(held);
      held = {};
      // Copies that were put in place before the stop stay.
      while (pool->InFlight()) {
        if (pool->Wait().ok) outputFolder.Placed();
      }
    }
    return Fail(why);
  };
  // The answer to a failed entry (question `code`, saying why): true to go
  // on (skipped, or handed back to the pool); otherwise the operation stops
  // here. `retry` writes the entry again right here.
  const auto decide = [&](size_t slot, const std::u16string& target, const std::function<bool()>& retry,
                          uint32_t code) {
    for (;;) {
      if (!reporter.HasCallback()) return stop({});
      auto [answer, held] = ask([&] {
        return reporter.Ask(code, names[slot], -1, target, static_cast<uint32_t>(slot + 1), total, kVroAnswerStop,
                            why);
      });
      if (answer == 1) return true;
      if (answer != kVroAnswerRetry) return stop(std::move(held));
      held = {};
      if (retry()) return true;
    }
  };
  const auto settle = [&] {
    EntryCopyPool::Result result = pool->Wait();
    EntryCopyPool::Job done = std::move(pending.at(result.slot));
    pending.erase(result.slot);
    busyPaths.erase(done.target.Path());
    if (result.ok) {
      outputFolder.Placed();
      return true;
    }
    why = result.error;
    return decide(result.slot, done.target.Path(), [&] {
      pending[result.slot] = done;
      busyPaths.insert(done.target.Path());
      pool->Submit(done);
      return true;
    }, VRO_STATUS_QUESTION_1);
  };

  for (uint32_t done = 1; done <= total; ++done) {
    const std::u16string& name = names[done - 1];
    const VroSubFile* entry = FindSubFile(name);
    if (!entry || entry->IsPasswordTagged()) continue;
    why.clear();
    const std::optional<ConfinedTarget> place = SubFileOutputPath(output, path_, *entry, options, &why);
    const std::u16string target = place ? place->Path() : output;
    if (reporter.HasCallback()) {
      int32_t answer = 0;
      std::unique_lock<std::mutex> held;
      do {
        held = {};  // asking again holds the files again
        std::tie(answer, held) = ask([&] { return reporter.Progress(name, -1, target, done, total); });
      } while (answer == kVroAnswerRetry);
      if (answer == kVroAnswerStop) {
        why = Reason(reasons::kExtractionStopped);
        return stop(std::move(held));
      }
      if (answer == 1) continue;
    }
    const auto copy = [&](KaIStream& out, std::string& reason) { return CopyEntry(*source_, *entry, out, block, reason); };
    const auto writeHere = [&] {
      if (!place) return false;  // why tells
      if (!source_) {
        why = Reason(reasons::kNoSource);
        return false;
      }
      if (!InSource(*source_, *entry, why)) return false;
      const ConfinedFolder* root = fromFile ? outputFolder.For(*place, why) : nullptr;
      const bool placed = fromFile ? root && CopyToOutputFile(*root, *place, file, entry->offset, entry->size, why)
                                   : WriteOutputFile(outputFolder, *place, copy, why);
      if (placed) outputFolder.Placed();
      return placed;
    };
    // The entry's bytes are missing (an archive cut short): a question of
    // its own, so that the page can skip every such entry at once. (An
    // archive that cannot be read at all is no such case: writeHere asks.)
    if (source_ && source_->Open() && !InSource(*source_, *entry, why)) {
      if (!decide(done - 1u, target, writeHere, VRO_STATUS_QUESTION_2)) return false;
      continue;
    }
    const ConfinedFolder* root = pool && place ? outputFolder.For(*place, why) : nullptr;
    if (root) {
      while (busyPaths.count(target) || pool->InFlight() >= kCopyWindow) {
        if (!settle()) return false;
      }
      EntryCopyPool::Job job{done - 1u, root, *place, entry->offset, entry->size};
      busyPaths.insert(target);
      pending.emplace(done - 1u, job);
      pool->Submit(std::move(job));
      continue;
    }
    if (!writeHere() && !decide(done - 1u, target, writeHere, VRO_STATUS_QUESTION_1)) return false;
  }
  while (pool && pool->InFlight()) {
    if (!settle()) return false;
  }
  return true;
}

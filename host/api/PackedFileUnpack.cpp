#include "host/api/PackedFileUnpack.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/NativePath.h"
#include "common/text/TextSplit.h"
#include "formats/callback/VroCallback.h"
#include "formats/packed/PackedFile.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/api/WorkerTaskbar.h"
#include "host/reason/HostReasons.h"
#include "host/script/ReportChannel.h"
#include "host/script/ScriptArgs.h"

namespace {

// The new content of one target: a file beside it that takes its place
// once complete.
class TargetFile {
 public:
  explicit TargetFile(std::u16string path) : path_(std::move(path)) {}

  // Makes the file the content goes into. False, with the reason, when the
  // target cannot be written or must not be.
  bool Create(const OpenArchiveGuard& guard) {
    Discard();
    struct stat st {};
    if (::stat(NativePath(path_).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Fail(Reason(reasons::kTargetIsFolder));
    if (guard.Names(path_)) return Fail(Reason(reasons::kTargetIsOpenArchive));
    if (!temp_.Create(path_)) return Fail(temp_.LastError());
    stream_ = std::make_unique<KaOFileStream>(temp_.Path());
    if (!stream_->Open()) return Fail(stream_->LastError());
    return true;
  }

  // The stream to write into; one that does not open when Create failed.
  KaIStream& Stream() {
    if (!stream_) stream_ = std::make_unique<KaOFileStream>(std::u16string());
    return *stream_;
  }

  // Empties the content for a new attempt.
  bool Restart() { return stream_ && stream_->SetSize(0); }

  // Puts the content in the target's place, unless an archive open in the
  // program has taken that place since the target was created.
  bool Commit() {
    if (!stream_ || temp_.Path().empty()) return Fail(Reason(reasons::kTargetNotCreated));
    if (!stream_->Close()) return Fail(stream_->LastError());
    std::string why;
    if (!InstallTempFile(temp_, path_, why)) return Fail(Reason(reasons::kTargetNotInPlace, NestedReason{why}));
    stream_.reset();
    return true;
  }

  // Drops the content; the target stays as it was.
  void Discard() {
    stream_.reset();
    temp_.Remove();
  }

  const std::string& Why() const { return why_; }

 private:
  bool Fail(std::string why) {
    why_ = std::move(why);
    DebugPrintW("[INFO]TryUnpackFromFile: {}: {}\n", path_, why_);
    return false;
  }

  std::u16string path_;
  TempFile temp_;
  std::unique_ptr<KaOFileStream> stream_;
  std::string why_;
};

// What comes after a failed step.
enum class Next { kRetry, kSkip, kEnd, kGoOn };

Next AfterAnswer(int32_t answer) {
  if (answer == kVroAnswerRetry) return Next::kRetry;
  if (answer == 1) return Next::kSkip;
  if (answer == kVroAnswerStop || answer == 0) return Next::kEnd;
  return Next::kGoOn;
}

}  // namespace

int32_t RunPackedFileUnpack(ReportChannel& channel, const OpenArchiveGuard& guard, std::u16string_view sources,
                            std::u16string_view targets) {
  std::u16string lastTarget;
  ShowTaskbarProgress(channel.page());
  const auto finish = [&](int32_t code) {
    ClearTaskbar(channel.page());
    channel.Final(kVroOpTryUnpackFromFile, static_cast<uint32_t>(code), u"", lastTarget);
    return code;
  };

  std::vector<std::u16string> specs, paths;
  SplitString(sources, u'\n', specs);
  SplitString(targets, u'\n', paths);
  if (specs.size() != paths.size()) return finish(kUnpackLinesDiffer);

  VroReporter reporter(channel.AsCallback(), kVroOpTryUnpackFromFile);
  const uint32_t total = static_cast<uint32_t>(specs.size());
  for (uint32_t i = 0; i < total; ++i) {
    const std::u16string& spec = specs[i];
    lastTarget = paths[i];
    const auto ask = [&](uint32_t code, std::string why) {
      return AfterAnswer(reporter.Ask(code, spec, -1, lastTarget, i + 1, total, kVroAnswerStop, std::move(why)));
    };

    int32_t answer;
    while ((answer = reporter.Progress(spec, -1, lastTarget, i + 1, total)) == kVroAnswerRetry) {
    }
    if (answer == kVroAnswerStop) return finish(kUnpackStopped);
    if (answer == 1) continue;

    TargetFile target(lastTarget);
    Next next = Next::kRetry;
    while (!target.Create(guard) && (next = ask(VRO_STATUS_QUESTION_2, target.Why())) == Next::kRetry) {
    }
    if (next == Next::kSkip) continue;
    if (next == Next::kEnd) return finish(kUnpackTargetFailed);

    std::string why;
    while (!(TryUnpackFromFile(PageFileSpec(spec), target.Stream(), &why) && target.Commit())) {
      if (why.empty()) {
        why = target.Why();
      } else {
        DebugPrintW("[INFO]TryUnpackFromFile: {}: {}\n", spec, why);
      }
      next = ask(VRO_STATUS_QUESTION_3, std::exchange(why, {}));
      if (next == Next::kRetry && target.Restart()) continue;
      target.Discard();
      if (next == Next::kEnd) return finish(kUnpackFailed);
      break;
    }
  }
  return finish(kUnpackDone);
}

/*
 * Runs the rebuild behind "zanka_ReplaceSubFile". Names and paths are split into trimmed lines,
 * one stream is opened per distinct path text, and the open archive's ReplaceSubFile takes them in
 * a single edit through EditOpenArchive, with a report routine that turns each numbered target
 * back into its path. The streams and the callback live in an inner block that closes before the
 * taskbar is cleared and the final report is sent with the exit code.
 */
#include "host/api/ReplaceWorker.h"

#include <map>
#include <memory>
#include <vector>

#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "formats/archive/Vro.h"
#include "host/api/EditedArchive.h"
#include "host/api/SourceReports.h"
#include "host/api/TextLists.h"
#include "host/api/WorkerTaskbar.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ReportChannel.h"

namespace {

// One read-only stream per line, the same one for lines that give the same
// path text. A file that does not open still gives a (closed) stream, which
// the rebuild asks about.
std::vector<std::shared_ptr<KaIStream>> OpenReplacements(const std::vector<std::u16string>& paths) {
  // Keyed by the exact path text, so two lines giving "a.bin" share one stream, while two
  // spellings of the same file open it twice.
  std::map<std::u16string, std::shared_ptr<KaIStream>> opened;
  std::vector<std::shared_ptr<KaIStream>> streams;
  streams.reserve(paths.size());
  for (const std::u16string& path : paths) {
    std::shared_ptr<KaIStream>& stream = opened[path];
    if (!stream) {
      std::u16string native = path;
      // A copy is converted to native separators, so the map key stays the path text as given.
      stream = std::make_shared<KaIFileStream>(ToNativeSeparators(native));
      // Open's result is not checked here: a stream that did not open is passed on closed, and the
      // rebuild asks about it.
      stream->Open();
    }
    streams.push_back(stream);
  }
  return streams;
}

}  // namespace

int32_t RunReplaceSubFile(ZANKaCore& core, ReportChannel& channel, const std::u16string& key,
                          const std::u16string& names, const std::u16string& paths) {
  const std::vector<std::u16string> nameList = SplitLines(names, ListLines::kTrimmed);
  std::vector<std::u16string> pathList = SplitLines(paths, ListLines::kTrimmed);
  // Stays kReplaceNoArchive when EditOpenArchive gives no result.
  int32_t code = kReplaceNoArchive;
  {
    // The streams must be opened before pathList is moved into the report callback on the next
    // line.
    std::vector<std::shared_ptr<KaIStream>> streams = OpenReplacements(pathList);
    const VroCallback report = NamingSourcesCallback(channel, kVroOpReplaceSubFile, std::move(pathList));
    const std::optional<bool> replaced = EditOpenArchive(core, key, [&](Vro& archive) {
      ShowTaskbarProgress(channel.page());
      const bool done = archive.ReplaceSubFile(nameList, streams, report);
      if (!done) ExplainFailure(kVroOpReplaceSubFile, archive.LastError());
      return done;
    });
    // No result means the archive was not open under the key or stayed busy.
    if (!replaced) ExplainFailure(kVroOpReplaceSubFile, Reason(reasons::kArchiveNotTaken));
    if (replaced) code = *replaced ? kReplaceDone : kReplaceFailed;
  }
  // The inner block's streams vector and report callback are already destroyed by this point.
  ClearTaskbar(channel.page());
  channel.Final(kVroOpReplaceSubFile, static_cast<uint32_t>(code), names, paths);
  return code;
}

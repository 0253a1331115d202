#include "host/api/ListFileCheck.h"

#include <optional>

#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/path/ConfinedPath.h"
#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/text/TextFormat.h"
#include "formats/callback/VroCallback.h"
#include "formats/listfile/ListFile.h"
#include "host/api/WorkerTaskbar.h"
#include "host/reason/HostReasons.h"
#include "host/script/ReportChannel.h"

namespace {

// Files are opened for reading, shared with writers.
constexpr uint32_t kSharedRead = kStreamShareWrite | kStreamReadable;

// The folder that the list's paths start from, with its separator; empty
// for a list in the current folder.
std::u16string ListFolder(const std::u16string& listPath) {
  std::u16string folder = listPath;
  GetPathFolder(folder);
  return folder == listPath ? std::u16string() : folder;
}

// A listed path below folder: the path's leading separators say that it
// starts at the list's folder.
std::optional<std::u16string> ListedFile(const std::u16string& folder, std::u16string_view path) {
  while (!path.empty() && IsPathSeparator(path.front())) path.remove_prefix(1);
  return ConfinedPath(folder, path);
}

// The digest of file of the kind node lists (SHA-256, or MD5 for digest
// type 1), written as LSTFILENODE::GetDigestText writes it; empty when the
// file cannot be read to its end.
std::u16string DigestText(KaIStream& file, const LSTFILENODE& node) {
  std::string digest;
  if (!(node.digestType == 0 ? StreamSha256(file, digest) : StreamMd5(file, digest))) return {};
  std::u16string text;
  HexEncodeW(reinterpret_cast<const uint8_t*>(digest.data()), static_cast<uint32_t>(digest.size()), text);
  return text;
}

}  // namespace

int32_t RunListFileWalk(ReportChannel& channel, const std::u16string& listPath, ListFileCheck check) {
  ShowTaskbarProgress(channel.page());
  const auto finish = [&](int32_t code) {
    ClearTaskbar(channel.page());
    channel.Final(kVroOpEnumListFile, static_cast<uint32_t>(code), u"", listPath);
    return code;
  };

  ListFile list;
  {
    KaIFileStream stream(listPath, kSharedRead);
    if (!stream.Open()) return finish(kListNotOpened);
    if (list.Load(stream) != 0) return finish(kListNotLoaded);
  }
  const std::u16string folder = ListFolder(listPath);
  VroReporter reporter(channel.AsCallback(), kVroOpEnumListFile);
  const uint32_t total = static_cast<uint32_t>(list.GetNodes().size());
  uint32_t done = 0;
  for (const auto& [path, node] : list.GetNodes()) {
    ++done;
    const std::u16string subject = MakeFormatStringW("{}\n{}\n{}\n{}\n{}", node->path, node->size, node->flag,
                                                     static_cast<int32_t>(node->digestType), node->GetDigestText());
    int32_t answer;
    while ((answer = reporter.Progress(subject, -1, listPath, done, total)) == kVroAnswerRetry) {
    }
    if (answer == kVroAnswerStop) return finish(kListStopped);
    if (answer == 1 || check == ListFileCheck::kNone) continue;

    const std::optional<std::u16string> file = ListedFile(folder, node->path);
    if (file && !PathExists(*file)) continue;
    for (;;) {
      KaIFileStream stream(file.value_or(std::u16string()), kSharedRead);
      uint32_t size = 0xFFFFFFFF;
      if (file && stream.Open()) {
        size = stream.GetSize();
      } else {
        const std::string why =
            file ? ReasonOfTheFile(stream.LastError(), *file) : Reason(reasons::kListedPathLeadsOut);
        answer = reporter.Ask(VRO_STATUS_QUESTION_1, subject, -1, listPath, done, total, 1, why);
        if (answer == kVroAnswerStop) return finish(kListStopped);
        if (answer == 1) break;
        if (answer == kVroAnswerRetry) continue;
      }
      // A question about a difference carries what was found after its record.
      uint32_t error = 0;
      VroExtra found;
      if (size != node->size) {
        error = VRO_STATUS_QUESTION_2;
        found = size;
      } else if (check == ListFileCheck::kDigest && node->digestType <= 1) {
        std::u16string digest = DigestText(stream, *node);
        if (digest != node->GetDigestText()) error = VRO_STATUS_QUESTION_3;
        found = std::move(digest);
      }
      if (error == 0) break;
      answer = reporter.Ask(error, subject, -1, listPath, done, total, 1, {}, {std::move(found)});
      if (answer == kVroAnswerStop) return finish(kListStopped);
      if (answer != kVroAnswerRetry) break;
    }
  }
  return finish(kListWalked);
}

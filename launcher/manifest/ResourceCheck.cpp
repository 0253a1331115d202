#include "launcher/manifest/ResourceCheck.h"

#include "common/digest/Digest.h"
#include "common/notify/Notifier.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "launcher/messages/LauncherMessages.h"

namespace {

bool OpenOrAsk(KaIFileStream& file, const std::u16string& path) {
  const std::u16string inUse = launcher_messages::FileInUse(path);
  while (!file.Open()) {
    if (!PathExists(path)) return false;
    const MessageRequest question{inUse, MessageIcon::kWarning, MessageButtons::kRetryCancel, MessageAnswer::kCancel};
    if (ShowMessage(question) != MessageAnswer::kRetry) return false;
  }
  return true;
}

}  // namespace

bool IsResourceCurrent(const ResourceEntry& entry) {
  {
    KaIFileStream file(entry.local, kStreamShareRead | kStreamShareWrite);
    if (!OpenOrAsk(file, entry.local) || file.GetSize() != entry.size.value_or(0)) return false;
    if (entry.quickVerify) return true;
  }
  std::string sha1;
  return !entry.sha1.empty() && FileSha1(entry.local, sha1) != 0 && sha1 == entry.sha1;
}

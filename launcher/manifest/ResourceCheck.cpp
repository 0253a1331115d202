#include "launcher/manifest/ResourceCheck.h"

#include <fcntl.h>

#include <cerrno>

#include "common/digest/Digest.h"
#include "common/notify/Notifier.h"
#include "common/path/ConfinedFolder.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/RegularFile.h"
#include "launcher/messages/LauncherMessages.h"

namespace {

enum class Found { kOpen, kNone, kUnopened };

// The resource's file, opened for reading where it lies beneath the
// launcher's folder: kNone when nothing of its kind is there (missing, a
// link on the way or at the name, no regular file).
Found OpenResource(const ConfinedFolder& launcherFolder, const ConfinedTarget& local, UniqueFd& file) {
  std::string error;
  const ConfinedFolder::Parent parent = launcherFolder.OpenParent(local.name, error);
  if (!parent.folder) return Found::kNone;
  file = OpenRegularFileAt(parent.folder.Get(), parent.leaf, O_RDONLY | O_NOFOLLOW);
  if (file) return Found::kOpen;
  // Missing, a link at the name, a folder or another kind of file.
  return errno == ENOENT || errno == ELOOP || errno == EISDIR || errno == EINVAL ? Found::kNone : Found::kUnopened;
}

bool AskAgain(const std::u16string& question) {
  const MessageRequest request{question, MessageIcon::kWarning, MessageButtons::kRetryCancel, MessageAnswer::kCancel};
  return ShowMessage(request) == MessageAnswer::kRetry;
}

}  // namespace

bool IsResourceCurrent(const ConfinedFolder& launcherFolder, const ResourceEntry& entry) {
  for (;;) {
    UniqueFd file;
    const Found found = OpenResource(launcherFolder, entry.local, file);
    if (found == Found::kNone) return false;
    if (found == Found::kOpen) {
      // Through the descriptor: the file just checked, never a name looked up again.
      KaIFileStream stream(DescriptorPath(file.Get()), kStreamShareRead | kStreamShareWrite);
      if (stream.Open()) {
        if (stream.GetSize() != entry.size.value_or(0)) return false;
        if (entry.quickVerify) return true;
        std::string sha1;
        return !entry.sha1.empty() && StreamSha1(stream, sha1) && sha1 == entry.sha1;
      }
    }
    if (!AskAgain(launcher_messages::FileInUse(entry.local.Path()))) return false;
  }
}

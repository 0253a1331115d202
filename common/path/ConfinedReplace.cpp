#include "common/path/ConfinedReplace.h"

#include "common/reason/CommonReasons.h"
#include "common/stream/KaFileStreams.h"

namespace {

bool Replace(const ConfinedFolder& root, const ConfinedTarget& target, const FileWriter& write,
             const FileVerifier& verify, std::string& error, UniqueFd* keep) {
  ConfinedOutputFile file;
  if (!file.Create(root, target, error) || !file.LockReplaced(error)) return false;
  {
    KaOFileStream out(file.StreamPath());
    if (!out.Open()) {
      error = out.LastError();
      return false;
    }
    if (!write(out, error)) {
      if (error.empty()) error = out.LastError();
      if (error.empty()) error = Reason(reasons::kReplaceCannotWrite, target.Path());
      return false;
    }
    if (!out.Close()) {
      error = out.LastError();
      return false;
    }
  }
  if (verify && !verify(file.StreamPath(), error)) {
    if (error.empty()) error = Reason(reasons::kReplaceDoesNotReadBack, target.Path());
    return false;
  }
  if (!file.Commit(error, ConfinedOutputFile::Durability::kSynced)) return false;
  if (keep) *keep = file.TakeMark();
  return true;
}

}  // namespace

bool ReplaceBeneath(const ConfinedFolder& root, const ConfinedTarget& target, const FileWriter& write,
                    const FileVerifier& verify, std::string* error, UniqueFd* keep) {
  std::string reason;
  const bool ok = Replace(root, target, write, verify, reason, keep);
  if (error) *error = ok ? std::string() : reason;
  return ok;
}

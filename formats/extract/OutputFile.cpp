/*
 * Writes single output files through ConfinedOutputFile, creating each beneath an open confined
 * folder, filling it and then committing it. OutputFolder keeps that folder open across a call's
 * files.
 */
#include "formats/extract/OutputFile.h"

#include "common/replace/OpenFileStream.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"
#include "formats/reason/FormatReasons.h"

const ConfinedFolder* OutputFolder::For(const ConfinedTarget& target, std::string& error) {
  // The open folder is reused while targets share its path; another folder, or an earlier failure,
  // opens it again.
  if (open_ && folder_.Path() == target.folder) return &folder_;
  open_ = folder_.Open(target.folder, error);
  return open_ ? &folder_ : nullptr;
}

bool WriteOutputFile(OutputFolder& folder, const ConfinedTarget& target, const OutputWriter& write,
                     std::string& error) {
  const ConfinedFolder* root = folder.For(target, error);
  ConfinedOutputFile file;
  if (!root || !file.Create(*root, target, error)) return false;
  KaOFileStream out(file.StreamPath());
  if (!OpenFileStream(out, error)) return false;
  if (!write(out, error)) {
    // The reason falls back from the writer's own, to the stream's, to a general one naming the
    // target, so error is never left empty.
    if (error.empty()) error = out.LastError();
    if (error.empty()) error = Reason(reasons::kOutputCannotBeWritten, target.Path());
    return false;
  }
  // Close is checked before Commit, so a failure reported only on closing still keeps the file out
  // of place.
  if (!out.Close()) {
    error = Reason(reasons::kOutputCannotBeWrittenWhy, target.Path(), NestedReason{out.LastError()});
    return false;
  }
  return file.Commit(error);
}

bool CopyToOutputFile(const ConfinedFolder& root, const ConfinedTarget& target, const EntrySource& source,
                      uint32_t offset, uint32_t size, std::string& error, const PutInPlace& putInPlace) {
  ConfinedOutputFile file;
  if (!file.Create(root, target, error)) return false;
  if (!source.CopyTo(file.Fd(), offset, size, error)) return false;
  // A caller's putInPlace takes the place of Commit.
  return putInPlace ? putInPlace(file, error) : file.Commit(error);
}

#pragma once

#include <functional>
#include <string>

class KaBaseFileStream;
class TempFile;

// Writes a file's new content into out, an empty file stream at position 0.
// On failure the writer may put a reason into error; otherwise the stream's
// own LastError is reported.
using FileWriter = std::function<bool(KaBaseFileStream& out, std::string& error)>;
// Reopens the file at path and checks that it holds what was meant (parses
// it, compares it); on failure it may put a reason into error.
using FileVerifier = std::function<bool(const std::u16string& path, std::string& error)>;

// Replaces the file at target (which need not exist yet) with the content
// that write produces, or leaves it untouched:
// 1. target is locked for the whole replacement; another opener that holds
//    it (the program's advisory file locks) makes the replacement fail;
// 2. a temporary file is created in target's folder (TempFile.h);
// 3. write fills it; it is flushed, synced and closed, each step checked;
// 4. verify (when given) reopens and checks the temporary file;
// 5. it gets target's permission bits (a target that its owner may not write
//    is replaced all the same, as the folder allows);
// 6. it takes target's place (FileSwap.h) and the folder is synced.
// Returns true when the new content is in place. On any failure the
// temporary file is removed, target is as it was, and error (when given)
// says why. A crash of the program at any point leaves target either old or
// new and complete, never damaged; what may remain beside it is one
// ".<name>.<random>.tmp" and one ".<name>.<random>.bak" per crash, which the
// next replacement of target removes (FileSwap.h).
bool ReplaceFileSafely(const std::u16string& target, const FileWriter& write, const FileVerifier& verify = {},
                       std::string* error = nullptr);

// The last steps of a replacement: puts temp, written, synced and closed, in
// target's place for good. It gets target's permission bits and takes
// target's place (FileSwap.h), and the old file's backup goes at once. A
// target that the program protects (ProtectedFiles.h, looked at the moment
// of the swap) is not replaced. False, with error, when it could not;
// target is then as it was and temp still holds its file.
bool InstallTempFile(TempFile& temp, const std::u16string& target, std::string& error);

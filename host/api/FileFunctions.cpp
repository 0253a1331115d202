#include "host/api/FileFunctions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/path/PathSplit.h"
#include "common/system/AppPath.h"
#include "common/system/FileOps.h"
#include "common/system/FolderTree.h"
#include "common/system/HomeFolder.h"
#include "common/system/NativePath.h"
#include "common/system/TempFilePath.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/TextTrim.h"
#include "common/text/Utf.h"
#include "host/api/EditedArchive.h"
#include "host/api/FileSearch.h"
#include "host/api/FileTransfer.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"

namespace {

enum : int32_t {
  kPathFunction = 200,
  kCreateFolder = 201,
  kRemoveFolder = 202,
  kRemoveFile = 203,
  kMoveFile = 204,
  kCopyFile = 205,
  kFindFile = 206,
  kGetFileSize = 207,
  kGetTempFile = 208,
  kGetAppPath = 209,
  kPathExisted = 210,
  kTestFolderWritable = 213,
  kTestFileWritable = 214,
};

enum PathKind : int32_t { kNothing = 0, kFile = 1, kFolder = 2 };

// A function of one path that answers false for anything but a string.
ImmediateFunction OnePathTest(std::function<bool(const std::u16string&)> test) {
  return [test = std::move(test)](ScriptCall& call) {
    const std::optional<std::u16string> path = ReadPath(call.Arg(1));
    return ScriptValue::Bool(path && test(*path));
  };
}

// The text of the path without '.' and '..' components, separators made
// '/'; what the page knows as canonicalising a path.
std::u16string Canonical(std::u16string path) {
  ToNativeSeparators(path);
  if (path.empty()) return path;
  return std::filesystem::path(WideToUtf8(path)).lexically_normal().u16string();
}

ScriptValue PathFunction(ScriptCall& call) {
  std::optional<std::u16string> path = ReadString(call.Arg(1));
  if (!path) return {};
  const std::optional<std::u16string> operation = ReadString(call.Arg(2));
  if (!operation) return ScriptValue::String(std::move(*path));
  using PathOperation = std::u16string& (*)(std::u16string&);
  constexpr struct {
    const char16_t* name;
    PathOperation apply;
  } kOperations[] = {
      {u"GETPATH", GetPathFolder},       {u"GETNAME", GetPathName},
      {u"GETEXT", GetPathExt},           {u"GETPURENAME", GetPathPureName},
      {u"ADDBACKSLASH", AddBackslash},   {u"REMOVEBACKSLASH", RemoveBackslash},
  };
  for (const auto& entry : kOperations) {
    if (CompareNoCaseW(*operation, entry.name) == 0) return ScriptValue::String(std::move(entry.apply(*path)));
  }
  if (CompareNoCaseW(*operation, u"CANONICALIZE") == 0) return ScriptValue::String(Canonical(std::move(*path)));
  return ScriptValue::String(std::move(*path));
}

// Whether removing the folder at path would remove the root or the user's
// home folder: it is one of them, or holds the home folder.
bool HoldsRootOrHome(const std::u16string& path) {
  std::u16string trimmed = path;
  struct stat folder {};
  if (::stat(NativePath(TrimW(trimmed)).c_str(), &folder) != 0) return false;
  struct stat root {};
  if (::stat("/", &root) == 0 && root.st_dev == folder.st_dev && root.st_ino == folder.st_ino) return true;
  std::error_code error;
  std::filesystem::path home = std::filesystem::canonical(HomeFolder(), error);
  if (error) return false;
  for (;;) {
    struct stat st {};
    if (::stat(home.c_str(), &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino) return true;
    if (!home.has_relative_path()) return false;
    home = home.parent_path();
  }
}

// Says why function leaves path where it is: the reason `what` of path
// (CallReason.h). True, for "return ... && LeftAlone(...)".
template <const ReasonCode& what>
bool LeftAlone(std::u16string_view function, const std::u16string& path) {
  ExplainFailure(function, Reason<what>(path));
  return true;
}

// Whether path is the file of an archive open in the program, which the
// function then leaves where it is, saying why.
bool IsOpenArchive(const OpenArchiveGuard& open, const std::u16string& path, std::u16string_view function) {
  return open.Names(path) && LeftAlone<reasons::kOpenArchiveLeftAlone>(function, path);
}

// Whether path is a folder on the way to an archive open in the program,
// which the function then leaves where it is, saying why.
bool HoldsOpenArchive(const OpenArchiveGuard& open, const std::u16string& path, std::u16string_view function) {
  return open.HoldsArchive(path) && LeftAlone<reasons::kHoldsOpenArchiveLeftAlone>(function, path);
}

ScriptValue RemoveFolder(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  if (!path) return ScriptValue::Bool(false);
  if (HoldsRootOrHome(*path) && LeftAlone<reasons::kRootOrHomeLeftAlone>(u"removeFolder", *path)) {
    return ScriptValue::Bool(false);
  }
  if (HoldsOpenArchive(OpenArchiveGuard(call.core().archives()), *path, u"removeFolder")) {
    return ScriptValue::Bool(false);
  }
  return ScriptValue::Bool(RemoveFolderTree(*path));
}

ScriptValue RemoveFile(ScriptCall& call) {
  std::vector<std::u16string> paths;
  const ScriptValue* first = call.Arg(1);
  if (const std::vector<ScriptValue>* list = ReadArray(first)) {
    for (const ScriptValue& element : *list) paths.push_back(element.Text());
  } else if (first->IsString()) {
    paths.push_back(first->Text());
  } else {
    return ScriptValue::Bool(false);
  }
  const IfUndeletable fallback = ReadBool(call.Arg(2)) ? IfUndeletable::kMoveAside : IfUndeletable::kFail;
  const OpenArchiveGuard open(call.core().archives());
  bool all = true;
  for (std::u16string& path : paths) {
    ToNativeSeparators(path);
    all = !IsOpenArchive(open, path, u"removeFile") && DeleteFileForced(path, fallback) && all;
  }
  return ScriptValue::Bool(all);
}

// What a move or copy may not touch: the file of an archive open in the
// program, which would be gone from under it (a move takes it away, a copy
// puts another file in its place). Says why in the debug output.
using TwoPathGuard = bool (*)(ZANKaCore& core, const std::u16string& from, const std::u16string& to);

bool MovesOpenArchive(ZANKaCore& core, const std::u16string& from, const std::u16string&) {
  const OpenArchiveGuard open(core.archives());
  return IsOpenArchive(open, from, u"moveFile") || HoldsOpenArchive(open, from, u"moveFile");
}

bool CopiesOverOpenArchive(ZANKaCore& core, const std::u16string&, const std::u16string& to) {
  return WouldReplaceOpenArchive(core, to, u"copyFile");
}

// A function of a source and a destination path that answers false unless
// both are strings and the guard lets them through.
ImmediateFunction TwoPathAction(std::u16string_view name, TwoPathGuard refused,
                                std::function<bool(const std::u16string&, const std::u16string&, std::string*)> act) {
  return [name, refused, act = std::move(act)](ScriptCall& call) {
    const std::optional<std::u16string> from = ReadPath(call.Arg(1));
    const std::optional<std::u16string> to = ReadPath(call.Arg(2));
    if (!from || !to || refused(call.core(), *from, *to)) return ScriptValue::Bool(false);
    std::string why;
    const bool done = act(*from, *to, &why);
    if (!done) ExplainFailure(name, why);
    return ScriptValue::Bool(done);
  };
}

ScriptValue FindFile(ScriptCall& call) {
  const std::optional<std::u16string> pattern = ReadPath(call.Arg(1));
  if (!pattern) return {};
  std::vector<ScriptValue> names;
  for (std::u16string& name : FindFiles(*pattern)) names.push_back(ScriptValue::String(std::move(name)));
  return ScriptValue::Array(std::move(names));
}

ScriptValue FileSize(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  if (!path) return ScriptValue::Int32(-1);
  // An open archive answers for itself: its file may be in the middle of
  // being rebuilt.
  if (LockedArchive archive = call.core().archives().GetArchive(*path)) {
    return ScriptValue::Int32(static_cast<int32_t>(archive->GetSize()));
  }
  uint32_t size = 0;
  if (!GetFileSizeByFind(*path, size)) return ScriptValue::Int32(-1);
  return ScriptValue::Int32(static_cast<int32_t>(size));
}

ScriptValue NewTempFile(ScriptCall& call) {
  return ScriptValue::String(GetTempFileInFolder(ReadPath(call.Arg(1)).value_or(u""), TempFileIn::kPathItself));
}

ScriptValue PathExisted(ScriptCall& call) {
  std::optional<std::u16string> path = ReadPath(call.Arg(1));
  if (!path) return ScriptValue::Int32(kNothing);
  const std::string native = NativePath(RemoveBackslash(*path));
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) return ScriptValue::Int32(S_ISDIR(st.st_mode) ? kFolder : kFile);
  // A link whose target is missing is still something at that path.
  if (::lstat(native.c_str(), &st) == 0) return ScriptValue::Int32(kFile);
  return ScriptValue::Int32(kNothing);
}

}  // namespace

void RegisterFileFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kPathFunction, PathFunction);
  table.SetImmediate(kCreateFolder, OnePathTest(CreateFolderChain));
  table.SetImmediate(kRemoveFolder, RemoveFolder);
  table.SetImmediate(kRemoveFile, RemoveFile);
  table.SetImmediate(kMoveFile, TwoPathAction(u"moveFile", MovesOpenArchive, MoveFileNoReplace));
  table.SetImmediate(kCopyFile, TwoPathAction(u"copyFile", CopiesOverOpenArchive, CopyFileReplacing));
  table.SetImmediate(kFindFile, FindFile);
  table.SetImmediate(kGetFileSize, FileSize);
  table.SetImmediate(kGetTempFile, NewTempFile);
  table.SetImmediate(kGetAppPath, [](ScriptCall&) { return ScriptValue::String(GetAppFilePath()); });
  table.SetImmediate(kPathExisted, PathExisted);
  table.SetImmediate(kTestFolderWritable, OnePathTest(IsFolderWritable));
  table.SetImmediate(kTestFileWritable, OnePathTest(IsFileWritable));
}

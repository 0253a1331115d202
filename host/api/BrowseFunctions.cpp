#include "host/api/BrowseFunctions.h"

#include <optional>
#include <string>

#include "common/debug/DebugOutput.h"
#include "common/reason/Reason.h"
#include "formats/archive/Vro.h"
#include "host/api/EntryInfo.h"
#include "host/api/EntryLists.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// The function ids of the table.
enum : int32_t {
  kParseFile = 1000,
  kCloseFile = 1001,
  kFormatSubFilesList = 1002,
  kFormatImgNodesList = 1003,
  kSubFileExisted = 1004,
  kGetSubFileCount = 1010,
  kGetSubFileInfo = 1011,
  kGetImgNodeCount = 1012,
  kGetImgNodeInfo = 1013,
};

// The archive named by the text argument at position, locked; empty when the
// argument is not text or the archive is not open.
LockedArchive ArchiveArg(ScriptCall& call, size_t position) {
  const std::optional<std::u16string> key = ReadString(call.Arg(position));
  if (!key) return {};
  return call.core().archives().GetArchive(*key);
}

// A text argument where anything else counts as empty.
std::u16string TextOrEmpty(ScriptCall& call, size_t position) {
  return ReadString(call.Arg(position)).value_or(std::u16string());
}

// An optional argument read as the page writes it, whatever its kind.
std::u16string AnyTextOrEmpty(ScriptCall& call, size_t position) {
  return ReadAnyText(call.Arg(position)).value_or(std::u16string());
}

// The entry named by the text argument at position; null when the argument
// is not text or there is no such entry.
VroSubFile* EntryArg(ScriptCall& call, const LockedArchive& archive, size_t position) {
  const std::optional<std::u16string> name = ReadString(call.Arg(position));
  if (!name) return nullptr;
  return archive->FindSubFile(*name);
}

// As EntryArg, for an entry that is a sprite container (parsed first).
VroSubFile* ImgEntryArg(ScriptCall& call, const LockedArchive& archive, size_t position) {
  VroSubFile* entry = EntryArg(call, archive, position);
  return entry && entry->EnsureImgLoaded() ? entry : nullptr;
}

// Why entry is no sprite container whose frames can be listed, after
// EnsureImgLoaded said so. A parse keeps its result for the entry but not
// its reason: when an earlier use had parsed the entry (parsedBefore), it
// is parsed again, so that the reason is this entry's and not that of
// whatever the archive did last.
std::string WhyNoFrames(Vro& archive, VroSubFile& entry, bool parsedBefore) {
  if (entry.size == 0) return Reason(reasons::kEmptyEntry);
  if (parsedBefore) archive.ParseImgEntry(entry);
  return archive.LastError();
}

ScriptValue ParseFile(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadString(call.Arg(1));
  if (!path) return ScriptValue::Int32(-1);
  std::string why;
  const LockedArchive archive = call.core().archives().OpenArchive(*path, &why);
  if (!archive) {
    DebugPrintW("[INFO]zanka_ParseFile: {} not opened: {}\n", *path, why);
    CallReasonScope::Keep(why);
    return ScriptValue::Int32(0);
  }
  return ScriptValue::Int32((archive->flags() & VRO_LONE_IMG) ? 2 : 1);
}

ScriptValue CloseFile(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadString(call.Arg(1));
  return ScriptValue::Bool(path && call.core().archives().RemoveArchive(*path));
}

ScriptValue FormatSubFiles(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  if (!archive) return {};
  return ScriptValue::String(FormatSubFilesList(*archive, TextOrEmpty(call, 2), AnyTextOrEmpty(call, 3)));
}

// A sprite whose frames cannot be listed says why (the page shows it where
// the frames would be).
ScriptValue FormatImgNodes(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  if (!archive) return ScriptValue::Int32(-1);
  VroSubFile* entry = EntryArg(call, archive, 2);
  if (!entry) {
    ExplainFailure(u"zanka_FormatImgNodesList", Reason(reasons::kNoSuchEntryInArchive));
    return ScriptValue::Int32(-1);
  }
  const bool parsedBefore = (entry->mask & SUBFILE_IMG_LOADED) != 0;
  if (!entry->EnsureImgLoaded()) {
    ExplainFailure(u"zanka_FormatImgNodesList", WhyNoFrames(*archive, *entry, parsedBefore));
    return ScriptValue::Int32(-1);
  }
  return ScriptValue::String(FormatImgNodesList(*entry, TextOrEmpty(call, 3), AnyTextOrEmpty(call, 4)));
}

ScriptValue SubFileExisted(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  return ScriptValue::Bool(archive && name && archive->SubFileExisted(*name));
}

ScriptValue GetSubFileCount(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  if (!archive) return {};
  return ScriptValue::Int32(static_cast<int32_t>(archive->subFiles().size()));
}

ScriptValue SubFileInfo(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  if (!archive || !name) return {};
  VroSubFile* entry = archive->FindSubFile(*name);
  if (!entry) return {};
  return GetSubFileInfo(*archive, *entry, *name, TextOrEmpty(call, 3));
}

ScriptValue GetImgNodeCount(ScriptCall& call) {
  const LockedArchive archive = ArchiveArg(call, 1);
  if (!archive) return {};
  const VroSubFile* entry = ImgEntryArg(call, archive, 2);
  if (!entry) return {};
  return ScriptValue::Int32(static_cast<int32_t>(entry->nodes.size()));
}

ScriptValue ImgNodeInfo(ScriptCall& call) {
  const std::optional<uint32_t> index = ReadUInt32(call.Arg(3), kArgInt | kArgUInt | kArgText);
  const LockedArchive archive = ArchiveArg(call, 1);
  if (!archive) return {};
  const VroSubFile* entry = ImgEntryArg(call, archive, 2);
  if (!entry || !index || *index >= entry->nodes.size()) return {};
  return GetImgNodeInfo(*entry, *index, TextOrEmpty(call, 4));
}

}  // namespace

void RegisterBrowseFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kParseFile, ParseFile);
  table.SetImmediate(kCloseFile, CloseFile);
  table.SetImmediate(kFormatSubFilesList, FormatSubFiles);
  table.SetImmediate(kFormatImgNodesList, FormatImgNodes);
  table.SetImmediate(kSubFileExisted, SubFileExisted);
  table.SetImmediate(kGetSubFileCount, GetSubFileCount);
  table.SetImmediate(kGetSubFileInfo, SubFileInfo);
  table.SetImmediate(kGetImgNodeCount, GetImgNodeCount);
  table.SetImmediate(kGetImgNodeInfo, ImgNodeInfo);
}

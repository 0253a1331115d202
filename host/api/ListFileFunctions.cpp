/*
 * Registers three script functions for list files and packed files. UnpackListFile answers at
 * once: it loads the list and turns its records into arrays. EnumListFile and TryUnpackFromFile
 * only check their arguments and return a WorkerJob. That job runs later on a worker with a
 * ReportChannel and calls RunListFileWalk or RunPackedFileUnpack.
 */
#include "host/api/ListFileFunctions.h"

#include <memory>
#include <variant>
#include <optional>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/text/TextTrim.h"
#include "formats/listfile/ListFile.h"
#include "host/api/ListFileCheck.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/api/PackedFileUnpack.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// The numbers under which the table registers each handler below.
enum : int32_t {
  kTryUnpackFromFile = 1005,
  kUnpackListFile = 1006,
  kEnumListFile = 1007,
};

// Builds a five-field array in a fixed order: path, size, flag, digest type as a signed number,
// and digest text.
ScriptValue RecordValue(const LSTFILENODE& node) {
  std::vector<ScriptValue> fields;
  fields.reserve(5);
  fields.push_back(ScriptValue::String(node.path));
  fields.push_back(ScriptValue::UInt32(node.size));
  fields.push_back(ScriptValue::UInt32(node.flag));
  fields.push_back(ScriptValue::Int32(static_cast<int32_t>(node.digestType)));
  fields.push_back(ScriptValue::String(node.GetDigestText()));
  return ScriptValue::Array(std::move(fields));
}

ScriptValue UnpackListFile(ScriptCall& call) {
  const std::optional<std::u16string> listPath = ReadPath(call.Arg(1));
  if (!listPath) return {};
  ListFile list;
  KaIFileStream stream(*listPath, kStreamShareWrite | kStreamReadable);
  // A list that does not open or does not load gives undefined, the same as a first argument that
  // is not a path.
  if (!stream.Open() || list.Load(stream) != 0) return {};

  // A missing or non-text second argument reads as empty, so it lists every record, just as a
  // blank path does.
  std::u16string path = ReadString(call.Arg(2)).value_or(std::u16string());
  std::vector<ScriptValue> records;
  if (TrimW(path).empty()) {
    records.reserve(list.GetNodes().size());
    for (const auto& [key, node] : list.GetNodes()) records.push_back(RecordValue(*node));
    return ScriptValue::Array(std::move(records));
  }
  const std::shared_ptr<LSTFILENODE> node = list.Find(path);
  if (!node) return {};
  records.push_back(RecordValue(*node));
  return ScriptValue::Array(std::move(records));
}

std::variant<ScriptValue, WorkerJob> EnumListFile(ScriptCall& call) {
  std::optional<std::u16string> listPath = ReadPath(call.Arg(1));
  if (!listPath) return ScriptValue::Bool(false);
  // Appending ',' lets the last word match the same ','-ended pattern as the others, so
  // "VerifyFile" becomes "VerifyFile,".
  const std::u16string words = ReadString(call.Arg(2)).value_or(std::u16string()) + u',';
  ListFileCheck check = ListFileCheck::kNone;
  if (words.find(u"VerifyFile,") != std::u16string::npos) {
    // VerifyStrictMode only raises a requested size check to a digest check. On its own it checks
    // nothing.
    check = words.find(u"VerifyStrictMode,") != std::u16string::npos ? ListFileCheck::kDigest : ListFileCheck::kSize;
  }
  // The path and the check are moved into the job by value, because the job runs after this call
  // has returned.
  return WorkerJob([listPath = std::move(*listPath), check](ReportChannel& channel) {
    return RunListFileWalk(channel, listPath, check);
  });
}

std::variant<ScriptValue, WorkerJob> TryUnpackFromFile(ScriptCall& call) {
  std::optional<std::u16string> sources = ReadString(call.Arg(1));
  std::optional<std::u16string> targets = ReadPath(call.Arg(2));  // one path a line
  if (!sources || !targets) return ScriptValue::Bool(false);
  // core is captured by reference, so it must outlive the job. The guard over its open archives is
  // built only when the job runs.
  return WorkerJob([&core = call.core(), sources = std::move(*sources), targets = std::move(*targets)](
                       ReportChannel& channel) {
    return RunPackedFileUnpack(channel, OpenArchiveGuard(core.archives()), sources, targets);
  });
}

}  // namespace

// Worker functions return a job to run; the immediate function returns its value directly.
void RegisterListFileFunctions(ScriptFunctionTable& table) {
  table.SetWorker(kTryUnpackFromFile, TryUnpackFromFile);
  table.SetImmediate(kUnpackListFile, UnpackListFile);
  table.SetWorker(kEnumListFile, EnumListFile);
}

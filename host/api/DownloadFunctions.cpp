/*
 * Registers the page's function addDownloadTask, which turns its arguments into a download request
 * and returns a worker job that runs it.
 */
#include "host/api/DownloadFunctions.h"

#include <optional>
#include <string>

#include "host/api/DownloadTask.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptArgs.h"

namespace {

constexpr int32_t kAddDownloadTask = 300;

std::variant<ScriptValue, WorkerJob> AddDownloadTask(ScriptCall& call) {
  // Without URL text the call answers false; the other arguments default to empty text, and
  // argument 4 is not read.
  std::optional<std::u16string> urls = ReadString(call.Arg(1));
  if (!urls) return ScriptValue::Bool(false);
  DownloadRequest request{std::move(*urls), ReadString(call.Arg(2)).value_or(u""),
                          ReadString(call.Arg(3)).value_or(u""), ReadString(call.Arg(5)).value_or(u"")};
  return WorkerJob([&archives = call.core().archives(), request = std::move(request)](ReportChannel& channel) {
    return RunDownloadTask(channel, archives, request);
  });
}

}  // namespace

void RegisterDownloadFunctions(ScriptFunctionTable& table) { table.SetWorker(kAddDownloadTask, AddDownloadTask); }

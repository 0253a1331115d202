#include "host/script/ScriptDispatcher.h"

#include "host/core/ArchiveHolder.h"
#include "host/core/ZANKaCore.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"

ScriptDispatcher::ScriptDispatcher(ZANKaCore& core, PagePort& page, ScriptFunctionTable table)
    : core_(core), page_(page), table_(std::move(table)) {}

ScriptCallResult ScriptDispatcher::Call(std::u16string_view name, std::vector<ScriptValue> args) {
  const ScriptFunctionRow* row = table_.Find(name);
  if (row == nullptr || args.size() < row->leastArgs) return {};
  const std::string previous = std::move(lastReason_);
  ScriptCall call(core_, page_, args, previous);
  lastReason_.clear();
  const CallReasonScope scope(lastReason_);
  return Run(*row, call);
}

ScriptCallResult ScriptDispatcher::Run(const ScriptFunctionRow& row, ScriptCall& call) {
  if (row.kind == ScriptFunctionKind::Worker) {
    const WorkerFunction* function = table_.Worker(row);
    if (function == nullptr) return {true, ScriptFailureValue(row.failure), {}};
    return StartWorker(row, *function, call);
  }
  const ImmediateFunction* function = table_.Immediate(row);
  if (function == nullptr) return {true, ScriptFailureValue(row.failure), {}};
  return {true, (*function)(call), {}};
}

ScriptCallResult ScriptDispatcher::StartWorker(const ScriptFunctionRow& row, const WorkerFunction& function,
                                               ScriptCall& call) {
  std::variant<ScriptValue, WorkerJob> prepared = function(call);
  if (auto* failure = std::get_if<ScriptValue>(&prepared)) return {true, std::move(*failure), {}};
  WorkerJob job = std::move(std::get<WorkerJob>(prepared));

  std::optional<PageCallTarget> callback = ReadCallback(call.Arg(row.callbackArg));
  const bool withCallback = callback.has_value();
  std::vector<uint64_t> kept;
  if (callback && std::holds_alternative<uint64_t>(*callback)) kept.push_back(std::get<uint64_t>(*callback));

  auto channel = std::make_shared<ReportChannel>(page_, std::move(callback), core_.workers());
  // Without a callback no final report carries why the work failed: the
  // reason becomes the call's own once the worker has ended.
  const std::shared_ptr<ReportChannel> waited = withCallback ? nullptr : channel;
  // A worker whose caller waits for it must not wait for another worker's
  // archive: that worker may be waiting for the page, which waits here.
  const ArchiveHolder holder = withCallback ? ArchiveHolder::kWorker : ArchiveHolder::kPageWorker;
  std::shared_ptr<ScriptWorker> worker =
      core_.workers().Start([job = std::move(job), channel = std::move(channel), holder]() mutable {
        const ArchiveHolderScope holding(holder);
        const CallReasonScope scope(channel->FailureReason());
        const int32_t exitCode = job(*channel);
        job = nullptr;
        channel.reset();  // lets the callback go on the page
        return exitCode;
      });
  // Refused once the program has begun closing.
  if (!worker) return {true, ScriptFailureValue(row.failure), {}};
  if (withCallback) return {true, ScriptValue::Bool(true), std::move(kept)};
  worker->Wait();
  const int32_t exitCode = worker->ExitCode();
  if (exitCode != 0) CallReasonScope::Keep(waited->FailureReason());
  return {true, ScriptValue::Int32(exitCode), {}};
}

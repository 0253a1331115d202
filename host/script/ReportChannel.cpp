#include "host/script/ReportChannel.h"

#include <condition_variable>
#include <limits>
#include <mutex>

#include "host/workers/WorkThreadManager.h"

namespace {

// Where the page's answer to one report lands. Shared by the waiting worker
// and the posted call, so an answer that comes after the worker stopped
// waiting writes into this and nowhere else.
class AnswerSlot {
 public:
  // The first answer counts.
  void Set(PageAnswer answer) {
    {
      std::lock_guard lock(mutex_);
      if (answered_) return;
      answered_ = true;
      answer_ = answer;
    }
    changed_.notify_all();
  }

  // Waits in steps, giving up when stop() holds before a step; nothing then.
  template <typename Stop>
  std::optional<PageAnswer> Wait(std::chrono::milliseconds step, Stop stop) {
    std::unique_lock lock(mutex_);
    while (!answered_) {
      if (stop()) return std::nullopt;
      changed_.wait_for(lock, step);
    }
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  PageAnswer answer_;
};

// Carried by the posted call's answer function: when the function goes
// without having run, the page is gone.
struct AnswerNotice {
  explicit AnswerNotice(std::shared_ptr<AnswerSlot> slot) : slot(std::move(slot)) {}
  ~AnswerNotice() { slot->Set({PageAnswer::PageGone, 0}); }
  std::shared_ptr<AnswerSlot> slot;
};

}  // namespace

void PostOpenFiles(PagePort& page, std::u16string text) {
  std::vector<ScriptValue> args;
  args.push_back(ScriptValue::String(std::move(text)));
  page.PostCall(PageCallTarget(std::u16string(kOpenFilesCallback)), std::move(args), [](PageAnswer) {});
}

int32_t TaskbarPosition(int32_t percent) { return static_cast<int32_t>((percent % 100 + 100) % 100); }

int32_t ReportPercent(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  const double percent = static_cast<double>(done) / total * 100.0;
  return percent >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(percent);
}

ReportChannel::ReportChannel(PagePort& page, std::optional<PageCallTarget> callback, const WorkThreadManager& workers)
    : page_(page), callback_(std::move(callback)), workers_(workers) {}

ReportChannel::~ReportChannel() {
  if (callback_ && std::holds_alternative<uint64_t>(*callback_)) page_.ReleaseFunction(std::get<uint64_t>(*callback_));
}

ReportChannel::Reply ReportChannel::Send(std::vector<ScriptValue> args) {
  if (!callback_) return {};
  auto slot = std::make_shared<AnswerSlot>();
  auto notice = std::make_shared<AnswerNotice>(slot);
  page_.PostCall(*callback_, std::move(args), [notice](PageAnswer answer) { notice->slot->Set(answer); });
  notice.reset();
  const std::optional<PageAnswer> answer = slot->Wait(kWaitStep, [this] { return workers_.IsStopping(); });
  if (!answer || answer->kind == PageAnswer::PageGone) return {true, 0};
  const bool integer = answer->kind == PageAnswer::Integer;
  return {false, integer ? answer->value : 0, integer};
}

void ReportChannel::Report(VRO_CALLBACK_PARAM& record) {
  page_.PostTaskbarProgress(false, TaskbarPosition(ReportPercent(record.done, record.total)));
  if (!callback_) return;
  const Reply reply = Send(RecordValues(record));
  record.answer = reply.stopped ? kVroAnswerStop : reply.answer;
}

VroCallback ReportChannel::AsCallback() {
  return [this](VRO_CALLBACK_PARAM& record) { Report(record); };
}

void ReportChannel::Final(std::u16string operation, uint32_t exitCode, std::u16string subject, std::u16string target) {
  if (!callback_) return;
  VRO_CALLBACK_PARAM record;
  record.operation = std::move(operation);
  record.subject = std::move(subject);
  record.target = std::move(target);
  record.index = -1;
  record.done = record.total = 1;
  record.status = exitCode | VRO_STATUS_FINAL;
  Send(RecordValues(record));
}

std::vector<ScriptValue> ReportChannel::RecordValues(const VRO_CALLBACK_PARAM& record) {
  std::vector<ScriptValue> values;
  values.reserve(7);
  values.push_back(ScriptValue::String(record.operation));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.status)));
  values.push_back(ScriptValue::String(record.subject));
  values.push_back(ScriptValue::Int32(record.index));
  values.push_back(ScriptValue::String(record.target));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.done)));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.total)));
  return values;
}

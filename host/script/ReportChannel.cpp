/*
 * Carries a worker's reports to a page function and the page's answers back to the worker. Each
 * report is posted through PagePort into a shared Slot, and the worker usually blocks on it,
 * checking every kWaitStep whether the workers are stopping. After the page answers a progress
 * report with kAnswerGoOnUnattended, later progress reports are posted without waiting, with at
 * most kUnattendedWindow left unanswered, and a stop answer among them stops the work at the next
 * report. On destruction the channel releases a function id it holds.
 */
#include "host/script/ReportChannel.h"

#include <condition_variable>
#include <iterator>
#include <limits>
#include <mutex>
#include <variant>

#include "common/text/Utf.h"
#include "host/workers/WorkThreadManager.h"

// Where the page's answer to one report lands. Shared by the worker and the
// posted call, so an answer that comes after the worker stopped waiting
// writes into this and nowhere else.
class ReportChannel::Slot {
 public:
  // The first answer counts.
  void Set(PageAnswer answer) {
    {
      // A later Set changes nothing, for example the PageGone of a dropped answer function that
      // arrives after a real answer.
      std::lock_guard lock(mutex_);
      if (answered_) return;
      answered_ = true;
      answer_ = answer;
    }
    changed_.notify_all();
  }

  // The answer, when it is in.
  std::optional<PageAnswer> Peek() {
    std::lock_guard lock(mutex_);
    if (!answered_) return std::nullopt;
    return answer_;
  }

  // Waits in steps, giving up when stop() holds before a step; nothing then.
  template <typename Stop>
  std::optional<PageAnswer> Wait(std::chrono::milliseconds step, Stop stop) {
    std::unique_lock lock(mutex_);
    // The loop re-checks stop() after each timed wait, so a stop is seen within one step even if
    // the page never answers.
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

namespace {

// Carried by the posted call's answer function: when the function goes
// without having run, the page is gone.
template <typename Slot>
struct AnswerNotice {
  explicit AnswerNotice(std::shared_ptr<Slot> slot) : slot(std::move(slot)) {}
  // The notice dies with the last copy of the answer function, whether it ran or not; after a real
  // answer, Slot::Set ignores its PageGone.
  ~AnswerNotice() { slot->Set({PageAnswer::PageGone, 0}); }
  std::shared_ptr<Slot> slot;
};

// Whether an answer to an unattended report stops the work.
bool Stops(const PageAnswer& answer) {
  // A non-integer answer, or any Int32 other than kVroAnswerStop, lets the work go on.
  return answer.kind == PageAnswer::PageGone || (answer.kind == PageAnswer::Integer && answer.value == kVroAnswerStop);
}

}  // namespace

void PostOpenFiles(PagePort& page, std::u16string text) {
  std::vector<ScriptValue> args;
  args.push_back(ScriptValue::String(std::move(text)));
  page.PostCall(PageCallTarget(std::u16string(kOpenFilesCallback)), std::move(args), [](PageAnswer) {});
}

// Wraps into 0..99: 100 gives 0, 250 gives 50 and -1 gives 99.
int32_t TaskbarPosition(int32_t percent) { return static_cast<int32_t>((percent % 100 + 100) % 100); }

int32_t ReportPercent(uint32_t done, uint32_t total) {
  // For example, done 3 of total 4 gives 75. A done above total gives more than 100, and the clamp
  // keeps the conversion of the double within int32.
  if (total == 0) return 0;
  const double percent = static_cast<double>(done) / total * 100.0;
  return percent >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(percent);
}

ReportChannel::ReportChannel(PagePort& page, std::optional<PageCallTarget> callback, const WorkThreadManager& workers)
    : page_(page), callback_(std::move(callback)), workers_(workers) {}

ReportChannel::~ReportChannel() {
  // Only a function-table id is released; a global name needs no release.
  if (callback_ && std::holds_alternative<uint64_t>(*callback_)) page_.ReleaseFunction(std::get<uint64_t>(*callback_));
}

std::shared_ptr<ReportChannel::Slot> ReportChannel::Post(std::vector<ScriptValue> args) {
  auto slot = std::make_shared<Slot>();
  // Only the answer function holds the notice, so if PagePort destroys it unrun the slot still
  // receives PageGone and the waiter wakes.
  auto notice = std::make_shared<AnswerNotice<Slot>>(slot);
  page_.PostCall(*callback_, std::move(args), [notice](PageAnswer answer) { notice->slot->Set(answer); });
  return slot;
}

ReportChannel::Reply ReportChannel::Wait(Slot& slot) {
  const std::optional<PageAnswer> answer = slot.Wait(kWaitStep, [this] { return workers_.IsStopping(); });
  // No answer (the workers are stopping) and PageGone both read as stopped; a non-integer answer
  // goes on with 0.
  if (!answer || answer->kind == PageAnswer::PageGone) return {true, 0};
  const bool integer = answer->kind == PageAnswer::Integer;
  return {false, integer ? answer->value : 0, integer};
}

ReportChannel::Reply ReportChannel::Send(std::vector<ScriptValue> args) {
  if (!callback_) return {};
  // Waits for every posted unattended report first, so this report follows them and a stop among
  // them is recorded.
  Collect(true);
  return Wait(*Post(std::move(args)));
}

void ReportChannel::Collect(bool all) {
  while (!unanswered_.empty() && !stopAnswered_) {
    Slot& oldest = *unanswered_.front();
    std::optional<PageAnswer> answer = oldest.Peek();
    // The oldest unanswered report blocks only when all is asked for or the window is full;
    // otherwise collecting ends at it, which keeps answers in posting order. A non-integer answer
    // becomes Integer 0 here, which does not stop the work.
    if (!answer && (all || unanswered_.size() >= kUnattendedWindow)) {
      const Reply reply = Wait(oldest);
      answer = reply.stopped ? PageAnswer{PageAnswer::PageGone, 0} : PageAnswer{PageAnswer::Integer, reply.answer};
    }
    if (!answer) return;
    stopAnswered_ = Stops(*answer);
    unanswered_.pop_front();
  }
  // After a stop answer, the reports still posted no longer count.
  if (stopAnswered_) unanswered_.clear();
}

void ReportChannel::Report(VRO_CALLBACK_PARAM& record) {
  // Taskbar progress goes out for every record, with or without a callback.
  page_.PostTaskbarProgress(false, TaskbarPosition(ReportPercent(record.done, record.total)));
  if (!callback_) return;
  const bool progress = record.status == VRO_STATUS_PROGRESS;
  if (unattended_) {
    // A non-progress record first waits for every posted report and then goes through Send below,
    // as in attended mode.
    Collect(!progress);
    if (stopAnswered_ || workers_.IsStopping()) {
      record.answer = kVroAnswerStop;
      return;
    }
    if (progress) {
      unanswered_.push_back(Post(RecordValues(record)));
      record.answer = 0;
      return;
    }
  }
  const Reply reply = Send(RecordValues(record));
  record.answer = reply.stopped ? kVroAnswerStop : reply.answer;
  // Only a progress record switches modes, and the worker sees the kAnswerGoOnUnattended answer as
  // 0.
  if (progress && !reply.stopped && reply.answer == kAnswerGoOnUnattended) {
    unattended_ = true;
    record.answer = 0;
  }
}

VroCallback ReportChannel::AsCallback() {
  // The callback holds this, so the channel must outlive every use of it.
  return [this](VRO_CALLBACK_PARAM& record) { Report(record); };
}

void ReportChannel::Final(std::u16string operation, uint32_t exitCode, std::u16string subject, std::u16string target,
                          std::vector<VroExtra> extras) {
  if (!callback_) return;
  VRO_CALLBACK_PARAM record;
  record.operation = std::move(operation);
  record.subject = std::move(subject);
  record.target = std::move(target);
  // The final record has index -1 and done equal to total at 1. Its status is the exit code with
  // VRO_STATUS_FINAL, and failureReason_ goes with it only for a non-zero exit code.
  record.index = -1;
  record.done = record.total = 1;
  record.status = exitCode | VRO_STATUS_FINAL;
  if (exitCode != 0) record.reason = failureReason_;
  record.extras = std::move(extras);
  Send(RecordValues(record));
}

// The page function receives eight values in this order: operation, status, subject, index,
// target, done, total and reason. Then comes one value per extra: a uint32 extra as UInt32, any
// other as a string.
std::vector<ScriptValue> ReportChannel::RecordValues(const VRO_CALLBACK_PARAM& record) {
  std::vector<ScriptValue> values;
  values.reserve(8 + record.extras.size());
  values.push_back(ScriptValue::String(record.operation));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.status)));
  values.push_back(ScriptValue::String(record.subject));
  values.push_back(ScriptValue::Int32(record.index));
  values.push_back(ScriptValue::String(record.target));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.done)));
  values.push_back(ScriptValue::Int32(static_cast<int32_t>(record.total)));
  values.push_back(ScriptValue::String(Utf8ToWide(record.reason)));
  for (const VroExtra& extra : record.extras) {
    if (const uint32_t* number = std::get_if<uint32_t>(&extra)) {
      values.push_back(ScriptValue::UInt32(*number));
    } else {
      values.push_back(ScriptValue::String(std::get<std::u16string>(extra)));
    }
  }
  return values;
}

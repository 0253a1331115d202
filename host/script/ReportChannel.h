#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/callback/VroCallback.h"
#include "host/script/PagePort.h"

class WorkThreadManager;

// The name of the page function that receives files to open.
inline constexpr char16_t kOpenFilesCallback[] = u"_APPCALLBACK_OPENFILES";
// The name of the page function that the window asks before it closes: it
// answers 0 to keep the window open (it asks the user about changes not
// applied yet and work still running, and calls "quit" once they are
// settled), any other answer lets it close.
inline constexpr char16_t kClosingCallback[] = u"_APPCALLBACK_CLOSING";

// Hands text (file names joined by '\n') to the page's "_APPCALLBACK_OPENFILES";
// does not wait for it.
void PostOpenFiles(PagePort& page, std::u16string text);

// The taskbar position of a percentage: (percent + 100) mod 100, so a
// report whose done equals its total shows 0.
int32_t TaskbarPosition(int32_t percent);
// The truncated percentage done / total x 100 (0 when total is 0).
int32_t ReportPercent(uint32_t done, uint32_t total);

// The channel through which one worker reports to the page and waits for its
// answers: it posts each report to the page callback of the worker's script
// call and blocks the worker until the page has answered or the workers are
// being stopped (checked before every wait of at most kWaitStep).
//
// The answer of a report: the callback's Int32 result; 0 when the callback
// returned something else or nothing (or a global function of that name does
// not exist); -1 when the page has gone or the workers are being stopped; the
// caller's preset when there is no callback (nothing is posted then, so a
// worker without a callback never waits for the page).
//
// Progress reports the page does not need to wait for: a page that answers
// a progress report with kAnswerGoOnUnattended lets the worker go on (the
// answer counts as 0) and stop waiting for its answers to the progress
// reports that follow. Those are still posted, in order, each to the
// callback, but the worker goes on at once, with at most kUnattendedWindow
// of them unanswered at a time; the first -1 among their answers (or the
// page going away, or the workers being stopped) makes the worker's next
// report answer -1, and any other answer counts as 0. Questions and final
// reports are always waited for, after every report posted before them has
// been answered, and a stop among those answers a question with -1
// without asking it. A page that reports thousands of items a second thus
// costs the worker one post per item instead of one round trip.
//
// Owned by the worker and used on its thread only. An answer that arrives
// after the worker stopped waiting is dropped; the answer slot is shared
// with the posted call, so nothing is written into a worker that has ended.
// When the channel goes, a function callback is let go on the page.
class ReportChannel {
 public:
  static constexpr std::chrono::milliseconds kWaitStep{1000};
  // Not an answer any operation gives a meaning to: each counts it with
  // "any other answer goes on".
  static constexpr int32_t kAnswerGoOnUnattended = 0x100;
  static constexpr size_t kUnattendedWindow = 64;

  // page: where reports go; callback: the page function, none for a call
  // without one; workers: whose stopping flag ends the waits.
  ReportChannel(PagePort& page, std::optional<PageCallTarget> callback, const WorkThreadManager& workers);
  ~ReportChannel();
  ReportChannel(const ReportChannel&) = delete;
  ReportChannel& operator=(const ReportChannel&) = delete;

  bool HasCallback() const { return callback_.has_value(); }
  PagePort& page() const { return page_; }

  // What came of one report.
  struct Reply {
    bool stopped = false;  // the page went away or the workers are being stopped
    int32_t answer = 0;    // the page's Int32 answer; 0 for any other answer or none
    bool integer = false;  // the page did answer with an Int32 value
  };
  // Posts args (strings and Int32 values) to the callback and waits for the
  // answer. Without a callback nothing happens: {false, 0}.
  Reply Send(std::vector<ScriptValue> args);

  // One report of a long operation (the VroCallback of the workers): posts
  // the taskbar position of done / total, then, with a callback, the
  // record's values (RecordValues) and waits, unless it is a progress
  // report the page lets go unattended (above); record.answer becomes the
  // answer (-1 when stopped). Without a callback record.answer keeps its
  // preset.
  void Report(VRO_CALLBACK_PARAM& record);
  // Report bound to this channel, to hand to the long operations.
  VroCallback AsCallback();

  // The final report of a worker with exit code: status = exit code |
  // 0x20000000, index -1, done = total = 1, and, for an exit code other
  // than 0, FailureReason() as its reason; extras follow the reason (what
  // the page needs beyond the record, such as how many files were written).
  // Waits like a question, the answer is not used. Nothing without a
  // callback.
  void Final(std::u16string operation, uint32_t exitCode, std::u16string subject, std::u16string target,
             std::vector<VroExtra> extras = {});
  // Why the worker's work failed: where the reasons it gives with
  // ExplainFailure (CallReason.h) are collected on its thread.
  std::string& FailureReason() { return failureReason_; }

  // The values the page receives for a record, in this order: operation,
  // status, subject, index, target, done, total (as Int32); then the reason
  // as an eighth and the record's extras after it (numbers as unsigned
  // values, texts as strings), which a page callback of seven parameters
  // never sees.
  static std::vector<ScriptValue> RecordValues(const VRO_CALLBACK_PARAM& record);

 private:
  class Slot;
  // Posts args; the slot that gets the answer.
  std::shared_ptr<Slot> Post(std::vector<ScriptValue> args);
  // Waits for slot's answer (the stopping flag ends the wait).
  Reply Wait(Slot& slot);
  // Takes the answers of unattended reports: all of them, or only those in
  // when the window has room (waiting for the oldest while it is full).
  void Collect(bool all);

  PagePort& page_;
  std::optional<PageCallTarget> callback_;
  const WorkThreadManager& workers_;
  std::string failureReason_;
  bool unattended_ = false;
  bool stopAnswered_ = false;
  std::deque<std::shared_ptr<Slot>> unanswered_;
};

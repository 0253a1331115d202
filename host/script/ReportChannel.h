#pragma once

#include <chrono>
#include <cstdint>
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
// applied yet, and asks for the close again once they are settled), any
// other answer lets it close.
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
// Owned by the worker and used on its thread only. An answer that arrives
// after the worker stopped waiting is dropped; the answer slot is shared
// with the posted call, so nothing is written into a worker that has ended.
// When the channel goes, a function callback is let go on the page.
class ReportChannel {
 public:
  static constexpr std::chrono::milliseconds kWaitStep{1000};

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
  // record's seven values (operation, status, subject, index, target, done,
  // total) and waits; record.answer becomes the answer (-1 when stopped).
  // Without a callback record.answer keeps its preset.
  void Report(VRO_CALLBACK_PARAM& record);
  // Report bound to this channel, to hand to the long operations.
  VroCallback AsCallback();

  // The final report of a worker with exit code: status = exit code |
  // 0x20000000, index -1, done = total = 1; waits like Report, the answer is
  // not used. Nothing without a callback.
  void Final(std::u16string operation, uint32_t exitCode, std::u16string subject, std::u16string target);

 private:
  // The seven values the page receives for a record.
  static std::vector<ScriptValue> RecordValues(const VRO_CALLBACK_PARAM& record);

  PagePort& page_;
  std::optional<PageCallTarget> callback_;
  const WorkThreadManager& workers_;
};

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/reason/Reason.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "host/api/ScriptApi.h"
#include "host/core/SoundPort.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"
#include "host/testing/FakeDesktop.h"
#include "host/testing/FakePagePort.h"

// Failures show values as they travel to the page.
inline void PrintTo(const ScriptValue& value, std::ostream* out) { *out << ScriptValueToJson(value); }

// The tests of the page's functions call them as the page does: through the
// dispatcher with the full table, a core of their own (its option files in a
// temporary folder), a fake page and a fake desktop.
namespace page_calls {

// A sound player that plays nothing and remembers what it was asked. A file
// that is there but empty cannot be played; any other path plays.
class RecordingSound final : public SoundPort {
 public:
  struct Played {
    std::u16string path;
    bool deleteAfter;
    bool loop;
    std::vector<uint8_t> bytes;  // the file's content when it was played
  };
  struct Log {
    std::vector<Played> played;
    int stops = 0;
  };
  explicit RecordingSound(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  bool Init() override { return true; }
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override {
    std::error_code error;
    const bool emptyFile = std::filesystem::is_regular_file(path, error) && std::filesystem::is_empty(path, error);
    log_->played.push_back({path, deleteAfter, loop, testing_support::ReadFileBytes(path)});
    return !emptyFile;
  }
  bool Stop() override {
    ++log_->stops;
    return true;
  }
  bool IsPlaying() override { return !log_->played.empty(); }
  bool Shutdown() override { return true; }

 private:
  std::shared_ptr<Log> log_;
};

class Harness {
 public:
  // prepare, when given, fills the program folder before the core reads it;
  // the core gives up a busy archive after archiveLockWait; adjust, when
  // given, changes the core's other settings.
  explicit Harness(const std::function<void(const testing_support::TempDir&)>& prepare = {},
                   std::chrono::milliseconds archiveLockWait = kVroLockWait,
                   const std::function<void(ZANKaCoreSettings&)>& adjust = {})
      : core_(Settings(Prepared(folder_, prepare), sound_, archiveLockWait, adjust)),
        dispatcher_(core_, page_, MakeScriptFunctionTable(desktop_.Ports())) {}
  explicit Harness(std::chrono::milliseconds archiveLockWait) : Harness({}, archiveLockWait) {}

  ScriptCallResult Call(std::u16string_view name, std::vector<ScriptValue> args) {
    return dispatcher_.Call(name, std::move(args));
  }
  // The value of a call that must be handled.
  ScriptValue Value(std::u16string_view name, std::vector<ScriptValue> args) {
    ScriptCallResult result = Call(name, std::move(args));
    EXPECT_TRUE(result.handled) << std::string(name.begin(), name.end());
    return result.value;
  }
  // Why the last call failed, as the page asks for it ("lastReason"), in
  // English.
  std::string LastReason() { return ReasonsInEnglish(WideToUtf8(Value(u"lastReason", {}).Text())); }

  ZANKaCore& core() { return core_; }
  FakePagePort& page() { return page_; }
  FakeDesktop& desktop() { return desktop_; }
  const RecordingSound::Log& sound() const { return *sound_; }
  const testing_support::TempDir& folder() const { return folder_; }

 private:
  static const testing_support::TempDir& Prepared(const testing_support::TempDir& folder,
                                                 const std::function<void(const testing_support::TempDir&)>& prepare) {
    if (prepare) prepare(folder);
    return folder;
  }
  static ZANKaCoreSettings Settings(const testing_support::TempDir& folder,
                                    const std::shared_ptr<RecordingSound::Log>& sound,
                                    std::chrono::milliseconds archiveLockWait,
                                    const std::function<void(ZANKaCoreSettings&)>& adjust) {
    ZANKaCoreSettings settings;
    settings.programFolder = folder.Wide("");
    settings.archiveLockWait = archiveLockWait;
    settings.sound = std::make_unique<RecordingSound>(sound);
    if (adjust) adjust(settings);
    return settings;
  }

  testing_support::TempDir folder_;
  std::shared_ptr<RecordingSound::Log> sound_ = std::make_shared<RecordingSound::Log>();
  FakePagePort page_;
  FakeDesktop desktop_;
  ZANKaCore core_;
  ScriptDispatcher dispatcher_;
};

// Values as the page passes them, the awkward kinds among them.
inline ScriptValue Text(std::u16string text) { return ScriptValue::String(std::move(text)); }
inline ScriptValue Int(int32_t value) { return ScriptValue::Int32(value); }
inline ScriptValue Big() { return ScriptValue::UInt32(3000000000u); }
inline ScriptValue Bool(bool value) { return ScriptValue::Bool(value); }
inline ScriptValue Undefined() { return ScriptValue::Undefined(); }
inline ScriptValue Null() { return ScriptValue::Other(ScriptOtherClass::Null, u"null", 0); }
inline ScriptValue MinusZero() { return ScriptValue::Other(ScriptOtherClass::Number, u"0", -0.0); }
inline ScriptValue Fraction() { return ScriptValue::Other(ScriptOtherClass::Number, u"3.5", 3.5); }
inline ScriptValue Function(uint64_t id) { return ScriptValue::Function(id, u"function () {}"); }
inline ScriptValue List(std::vector<ScriptValue> elements) { return ScriptValue::Array(std::move(elements)); }
inline ScriptValue Texts(std::vector<std::u16string> texts) {
  std::vector<ScriptValue> elements;
  for (std::u16string& text : texts) elements.push_back(Text(std::move(text)));
  return List(std::move(elements));
}

// The seven values of a report as the page receives them, the reason and
// the values that follow it.
struct Report {
  std::u16string operation;
  int32_t status;
  std::u16string subject;
  int32_t index;
  std::u16string target;
  int32_t done, total;
  std::u16string reason;
  std::vector<ScriptValue> extras;
};

// The report a call of the page carries; nothing for a call of other values
// (a download report's second value is a URL, not a status).
inline std::optional<Report> ReportOf(const FakePagePort::Call& call) {
  const auto& a = call.args;
  if (a.size() < 8 || !a[1].IsInt()) return std::nullopt;
  return Report{a[0].Text(),    a[1].ToInt32(), a[2].Text(), a[3].ToInt32(),
                a[4].Text(),    a[5].ToInt32(), a[6].ToInt32(), a[7].Text(),
                std::vector<ScriptValue>(a.begin() + 8, a.end())};
}

inline std::vector<Report> Reports(const FakePagePort& page) {
  std::vector<Report> out;
  for (const FakePagePort::Call& call : page.Calls()) {
    if (std::optional<Report> report = ReportOf(call)) out.push_back(std::move(*report));
  }
  return out;
}

// The reports up to the first final report, waiting for it (at most ten
// seconds).
inline std::vector<Report> WaitForFinal(const FakePagePort& page) {
  const auto isFinal = [](const Report& r) { return (static_cast<uint32_t>(r.status) & 0x20000000u) != 0; };
  for (int i = 0; i < 1000; ++i) {
    std::vector<Report> reports = Reports(page);
    if (std::any_of(reports.begin(), reports.end(), isFinal)) return reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "no final report";
  return Reports(page);
}

}  // namespace page_calls

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/TestSupport.h"
#include "host/api/ScriptApi.h"
#include "host/core/SoundPort.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"
#include "host/testing/FakePagePort.h"

// Failures show values as they travel to the page.
inline void PrintTo(const ScriptValue& value, std::ostream* out) { *out << ScriptValueToJson(value); }

// The tests of the page's functions call them as the page does: through the
// dispatcher with the full table, a core of their own and a fake page.
namespace api_testing {

// A sound player that plays nothing and remembers what it was asked.
class RecordingSound final : public SoundPort {
 public:
  struct Played {
    std::u16string path;
    bool deleteAfter;
    bool loop;
    std::vector<uint8_t> bytes;  // the file's content when it was played
  };

  explicit RecordingSound(std::shared_ptr<std::vector<Played>> played) : played_(std::move(played)) {}
  bool Init() override { return true; }
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override {
    std::vector<uint8_t> bytes = testing_support::ReadFileBytes(std::u16string(path));
    const bool playable = !bytes.empty();
    played_->push_back({path, deleteAfter, loop, std::move(bytes)});
    return playable;
  }
  bool Stop() override { return true; }
  bool IsPlaying() override { return false; }
  bool Shutdown() override { return true; }

 private:
  std::shared_ptr<std::vector<Played>> played_;
};

class ScriptHarness {
 public:
  ScriptHarness() : core_(Settings(folder_, played_)), dispatcher_(core_, page_, MakeScriptFunctionTable()) {}

  ScriptCallResult Call(std::u16string_view name, std::vector<ScriptValue> args) {
    return dispatcher_.Call(name, std::move(args));
  }
  // The value of a call that must be handled.
  ScriptValue Value(std::u16string_view name, std::vector<ScriptValue> args) {
    ScriptCallResult result = Call(name, std::move(args));
    EXPECT_TRUE(result.handled) << std::string(name.begin(), name.end());
    return result.value;
  }

  ZANKaCore& core() { return core_; }
  FakePagePort& page() { return page_; }
  const std::vector<RecordingSound::Played>& played() const { return *played_; }

 private:
  static ZANKaCoreSettings Settings(const testing_support::TempDir& folder,
                                    const std::shared_ptr<std::vector<RecordingSound::Played>>& played) {
    ZANKaCoreSettings settings;
    settings.programFolder = folder.Wide("");
    settings.sound = std::make_unique<RecordingSound>(played);
    return settings;
  }

  testing_support::TempDir folder_;
  std::shared_ptr<std::vector<RecordingSound::Played>> played_ = std::make_shared<std::vector<RecordingSound::Played>>();
  FakePagePort page_;
  ZANKaCore core_;
  ScriptDispatcher dispatcher_;
};

inline ScriptValue Text(std::u16string text) { return ScriptValue::String(std::move(text)); }
inline ScriptValue Int(int32_t value) { return ScriptValue::Int32(value); }
inline ScriptValue Function(uint64_t id) { return ScriptValue::Function(id, u"function () {}"); }

// Values of awkward kinds that no text, and no number, argument takes.
inline ScriptValue Null() { return ScriptValue::Other(ScriptOtherClass::Null, u"null", 0); }
inline ScriptValue MinusZero() { return ScriptValue::Other(ScriptOtherClass::Number, u"0", -0.0); }

// The seven values of a report as the page receives them.
struct Report {
  std::u16string operation;
  int32_t status;
  std::u16string subject;
  int32_t index;
  std::u16string target;
  int32_t done, total;
};

inline std::vector<Report> Reports(const FakePagePort& page) {
  std::vector<Report> out;
  for (const FakePagePort::Call& call : page.Calls()) {
    if (call.args.size() != 7) continue;
    const auto& a = call.args;
    out.push_back({a[0].Text(), a[1].ToInt32(), a[2].Text(), a[3].ToInt32(), a[4].Text(), a[5].ToInt32(),
                   a[6].ToInt32()});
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

}  // namespace api_testing

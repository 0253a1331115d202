#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
#include "host/testing/FakeDesktop.h"
#include "host/testing/FakePagePort.h"

// Failures show values as they travel to the page.
inline void PrintTo(const ScriptValue& value, std::ostream* out) { *out << ScriptValueToJson(value); }

// The tests of the page's application, window, system, file and download
// functions call them as the page does: through the dispatcher with the full
// table, a core of their own (its option files in a temporary folder), a
// fake page and a fake desktop.
namespace page_calls {

// A sound player that plays nothing and remembers what it was asked.
class RecordingSound final : public SoundPort {
 public:
  struct Log {
    std::vector<std::u16string> played;
    std::vector<std::pair<bool, bool>> flags;  // delete-after, loop
    int stops = 0;
  };
  explicit RecordingSound(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  bool Init() override { return true; }
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override {
    log_->played.push_back(path);
    log_->flags.emplace_back(deleteAfter, loop);
    return true;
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
  // prepare, when given, fills the program folder before the core reads it.
  explicit Harness(const std::function<void(const testing_support::TempDir&)>& prepare = {})
      : core_(Settings(Prepared(folder_, prepare), sound_)),
        dispatcher_(core_, page_, MakeScriptFunctionTable(desktop_.Ports())) {}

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
                                    const std::shared_ptr<RecordingSound::Log>& sound) {
    ZANKaCoreSettings settings;
    settings.programFolder = folder.Wide("");
    settings.sound = std::make_unique<RecordingSound>(sound);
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

}  // namespace page_calls

#include "host/script/ScriptDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "host/api/ScriptApi.h"
#include "host/core/ArchiveHolder.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/testing/FakePagePort.h"

namespace {

using namespace std::chrono_literals;

std::vector<ScriptValue> Ints(size_t count) { return std::vector<ScriptValue>(count, ScriptValue::Int32(1)); }

class ScriptDispatcherTest : public ::testing::Test {
 protected:
  ScriptDispatcherTest() : core_(Settings()) {}

  ZANKaCoreSettings Settings() {
    ZANKaCoreSettings settings;
    settings.programFolder = dir_.Wide("");
    return settings;
  }

  testing_support::TempDir dir_;
  ZANKaCore core_;
  FakePagePort page_;
};

TEST_F(ScriptDispatcherTest, NamesAreMatchedWithoutCaseOnAToZOnly) {
  ScriptFunctionTable table;
  table.SetImmediate(100, [](ScriptCall&) { return ScriptValue::Int32(320); });
  ScriptDispatcher dispatcher(core_, page_, std::move(table));
  for (std::u16string_view name : {u"version", u"VERSION", u"vErSiOn"}) {
    const ScriptCallResult result = dispatcher.Call(name, {});
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.value, ScriptValue::Int32(320));
  }
  // Not handled: no such name, a letter more or less, a case that only other
  // alphabets fold, too few arguments.
  struct NotHandled {
    std::u16string_view name;
    size_t args;
  };
  for (const NotHandled& call : {NotHandled{u"versions", 0}, NotHandled{u"versio", 0}, NotHandled{u"", 0},
                                 NotHandled{u"zanka_closefile", 0}, NotHandled{u"ZANKA_ModifyCoords", 7},
                                 NotHandled{u"v\u0435rsion", 0}, NotHandled{u"getOption", 0}}) {
    const ScriptCallResult result = dispatcher.Call(call.name, Ints(call.args));
    EXPECT_FALSE(result.handled) << std::string(call.name.begin(), call.name.end());
    EXPECT_TRUE(result.value.IsUndefined());
  }
}

// The page asks why its last call failed: the reason that call gave (a
// worker's too, when the call waited for it), the same when it asks again,
// nothing once a later call gave none.
TEST_F(ScriptDispatcherTest, TheNextCallFindsWhyTheLastOneFailed) {
  ScriptFunctionTable table = MakeScriptFunctionTable();
  ScriptDispatcher dispatcher(core_, page_, std::move(table));
  const auto reason = [&] { return WideToUtf8(dispatcher.Call(u"lastReason", {}).value.Text()); };
  const auto lastReason = [&] { return ReasonsInEnglish(reason()); };
  EXPECT_EQ(lastReason(), "");
  const std::u16string missing = dir_.Wide("missing.vro");
  EXPECT_EQ(dispatcher.Call(u"zanka_ParseFile", {ScriptValue::String(missing)}).value, ScriptValue::Int32(0));
  EXPECT_EQ(lastReason(), "it cannot be read: no such file or directory");
  EXPECT_EQ(lastReason(), "it cannot be read: no such file or directory");
  EXPECT_EQ(dispatcher.Call(u"version", {}).value, ScriptValue::Int32(320));
  EXPECT_EQ(lastReason(), "");
  const ScriptValue extracted = dispatcher.Call(u"zanka_ExtractSubFiles", {ScriptValue::String(missing),
                                                                           ScriptValue::String(u""),
                                                                           ScriptValue::String(dir_.Wide("out"))})
                                    .value;
  EXPECT_NE(extracted, ScriptValue::Int32(0));
  EXPECT_TRUE(IsReason(reason(), reasons::kArchiveNotTaken)) << lastReason();
}

// Every row not built yet is handled with its failure value.
TEST_F(ScriptDispatcherTest, FunctionsNotBuiltAnswerTheirFailureValue) {
  ScriptDispatcher dispatcher(core_, page_, ScriptFunctionTable());
  EXPECT_EQ(kScriptFunctions.size(), 80u);
  for (const ScriptFunctionRow& row : kScriptFunctions) {
    const ScriptCallResult result = dispatcher.Call(row.name, Ints(row.leastArgs));
    EXPECT_TRUE(result.handled) << row.id;
    EXPECT_EQ(result.value, ScriptFailureValue(row.failure)) << row.id;
    EXPECT_TRUE(result.keptFunctions.empty());
  }
  EXPECT_EQ(page_.Calls().size(), 0u);
}

TEST_F(ScriptDispatcherTest, ProgramTableHasEveryRow) {
  ScriptFunctionTable table = MakeScriptFunctionTable();
  for (const ScriptFunctionRow& row : kScriptFunctions) EXPECT_EQ(table.Find(row.name), &row);
  EXPECT_FALSE(table.SetImmediate(1100, [](ScriptCall&) { return ScriptValue(); }));  // a worker row
  EXPECT_FALSE(table.SetWorker(999, [](ScriptCall&) { return ScriptValue(); }));       // no such row
}

// A worker function for the tests: its first argument is the exit code; it
// reports once and gives back the page's answer through a promise.
class WorkerCalls : public ScriptDispatcherTest {
 protected:
  // id: one of the worker rows.
  ScriptDispatcher Dispatcher(int32_t id) {
    ScriptFunctionTable table;
    table.SetWorker(id, [this](ScriptCall& call) -> std::variant<ScriptValue, WorkerJob> {
      const ScriptValue* code = call.Arg(1);
      if (code == nullptr || !code->IsInt()) return ScriptValue::Bool(false);
      const int32_t exitCode = code->ToInt32();
      return WorkerJob([this, exitCode](ReportChannel& channel) {
        holder_ = ArchiveHolderScope::Current();
        started_ = true;
        while (hold_.load()) std::this_thread::sleep_for(1ms);
        VRO_CALLBACK_PARAM record;
        record.operation = u"ExtractPicture";
        record.done = 1;
        record.total = 4;
        channel.Report(record);
        std::lock_guard lock(answersLock_);
        answers_.push_back(record.answer);
        return exitCode;
      });
    });
    return ScriptDispatcher(core_, page_, std::move(table));
  }

  std::atomic<bool> started_{false};
  std::atomic<ArchiveHolder> holder_{ArchiveHolder::kPage};  // what the last worker counted as
  std::atomic<bool> hold_{false};
  std::mutex answersLock_;
  std::vector<int32_t> answers_;  // read once the workers have ended
};

TEST_F(WorkerCalls, WithoutCallbackTheCallWaitsAndAnswersTheExitCode) {
  ScriptDispatcher dispatcher = Dispatcher(1102);  // zanka_ExtractSubFiles, callback at 5
  const ScriptValue number = ScriptValue::Int32(7);
  const ScriptCallResult result = dispatcher.Call(u"zanka_ExtractSubFiles", {ScriptValue::Int32(-4), Ints(1)[0],
                                                                              Ints(1)[0], Ints(1)[0], number});
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(result.value, ScriptValue::Int32(-4));
  EXPECT_TRUE(result.keptFunctions.empty());
  EXPECT_EQ(answers_, std::vector<int32_t>{0});  // the preset stands: nothing was asked of the page
  EXPECT_EQ(holder_, ArchiveHolder::kPageWorker);  // the page waits for it: it never waits for a worker
  EXPECT_TRUE(page_.Calls().empty());
  EXPECT_EQ(page_.TaskbarPosts(), (std::vector<std::pair<bool, int32_t>>{{false, 25}}));
}

TEST_F(WorkerCalls, WithCallbackTheCallAnswersTrueAtOnce) {
  ScriptDispatcher dispatcher = Dispatcher(1102);
  page_.SetResponder([](const FakePagePort::Call&) { return PageAnswer{PageAnswer::Integer, 2}; });
  hold_ = true;
  const ScriptCallResult result = dispatcher.Call(
      u"zanka_ExtractSubFiles", {ScriptValue::Int32(0), Ints(1)[0], Ints(1)[0], Ints(1)[0], ScriptValue::Function(42, u"f")});
  EXPECT_EQ(result.value, ScriptValue::Bool(true));
  EXPECT_EQ(result.keptFunctions, std::vector<uint64_t>{42});
  hold_ = false;
  ASSERT_TRUE(page_.WaitForAnswered(1));
  core_.workers().WaitAll();
  EXPECT_EQ(answers_, std::vector<int32_t>{2});
  EXPECT_EQ(holder_, ArchiveHolder::kWorker);
  const auto calls = page_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, PageCallTarget(uint64_t{42}));
  ASSERT_EQ(calls[0].args.size(), 8u);
  EXPECT_EQ(calls[0].args[0].Text(), u"ExtractPicture");
  EXPECT_EQ(page_.ReleasedFunctions(), std::vector<uint64_t>{42});  // let go once the worker ended
}

TEST_F(WorkerCalls, ArgumentFailureStartsNothing) {
  ScriptDispatcher dispatcher = Dispatcher(1102);
  const ScriptCallResult result =
      dispatcher.Call(u"zanka_ExtractSubFiles", {ScriptValue::String(u"x"), Ints(1)[0], Ints(1)[0]});
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(result.value, ScriptValue::Bool(false));
  EXPECT_FALSE(started_);
  EXPECT_EQ(core_.workers().Count(), 0u);
}

// Once the program has begun closing, no worker function starts a worker,
// with a callback or without: each answers its failure value at once.
TEST_F(WorkerCalls, NoWorkerStartsOnceClosingHasBegun) {
  core_.workers().BeginClosing();
  for (const ScriptFunctionRow& row : kScriptFunctions) {
    if (row.kind != ScriptFunctionKind::Worker) continue;
    SCOPED_TRACE(row.id);
    ScriptDispatcher dispatcher = Dispatcher(row.id);
    // A callback at every position a callback may have.
    std::vector<ScriptValue> args(8, ScriptValue::String(u"cb"));
    args[0] = ScriptValue::Int32(0);
    EXPECT_EQ(dispatcher.Call(row.name, args).value, ScriptFailureValue(row.failure));
    args.resize(row.leastArgs);
    EXPECT_EQ(dispatcher.Call(row.name, args).value, ScriptFailureValue(row.failure));
  }
  EXPECT_FALSE(started_);
  EXPECT_EQ(core_.workers().Count(), 0u);
}

}  // namespace

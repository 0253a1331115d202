#include "host/script/ReportChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "host/testing/FakePagePort.h"
#include "host/workers/WorkThreadManager.h"

namespace {

using namespace std::chrono_literals;

TEST(ReportChannelTest, TaskbarPositionOfAReport) {
  struct Case {
    uint32_t done, total;
    int32_t position;
  };
  for (const Case& c : {Case{3, 4, 75}, Case{4, 4, 0}, Case{1, 3, 33}, Case{0, 7, 0}, Case{9, 4, 25}, Case{5, 0, 0},
                        Case{0xFFFFFFFF, 1, 47}}) {
    EXPECT_EQ(TaskbarPosition(ReportPercent(c.done, c.total)), c.position) << c.done << "/" << c.total;
  }
  EXPECT_EQ(TaskbarPosition(-150), 50);
}

VRO_CALLBACK_PARAM Question(int32_t preset) {
  VRO_CALLBACK_PARAM record;
  record.operation = u"ExtractSubFiles";
  record.subject = u"a.img";
  record.index = 3;
  record.target = u"/out/a.img";
  record.done = 3;
  record.total = 4;
  record.status = VRO_STATUS_QUESTION_1;
  record.answer = preset;
  return record;
}

// What the page's answer becomes for the worker.
TEST(ReportChannelTest, AnswersOfThePage) {
  struct Case {
    const char* what;
    std::optional<PageAnswer> page;  // none: the call carried no callback
    int32_t preset, answer;
  };
  const Case cases[] = {
      {"an integer", PageAnswer{PageAnswer::Integer, 2}, -1, 2},
      {"a negative integer", PageAnswer{PageAnswer::Integer, -5}, -1, -5},
      {"anything else, or nothing", PageAnswer{PageAnswer::NotInteger, 0}, -1, 0},
      {"the page went away", PageAnswer{PageAnswer::PageGone, 0}, 0, -1},
      {"no callback: a question keeps its preset", std::nullopt, -1, -1},
      {"no callback: a report keeps its preset", std::nullopt, 0, 0},
  };
  WorkThreadManager workers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePagePort page;
    if (c.page) page.SetResponder([answer = *c.page](const FakePagePort::Call&) { return answer; });
    std::optional<PageCallTarget> callback;
    if (c.page) callback = PageCallTarget(std::u16string(u"onReport"));
    ReportChannel channel(page, callback, workers);
    VRO_CALLBACK_PARAM record = Question(c.preset);
    channel.Report(record);
    EXPECT_EQ(record.answer, c.answer);
    EXPECT_EQ(page.TaskbarPosts(), (std::vector<std::pair<bool, int32_t>>{{false, 75}}));
    EXPECT_EQ(page.Calls().size(), c.page ? 1u : 0u);
  }
}

// The seven values stay as the record gives them; the reason and the
// extras follow them.
TEST(ReportChannelTest, ThePageGetsTheSevenValuesThenTheReasonAndTheExtras) {
  WorkThreadManager workers;
  FakePagePort page;
  {
    ReportChannel channel(page, PageCallTarget(uint64_t{17}), workers);
    VRO_CALLBACK_PARAM record = Question(-1);
    record.done = 0x80000000u;  // unsigned fields go as signed 32-bit values
    record.reason = "the entry's bytes lie outside the archive";
    record.extras = {uint32_t{3000000000u}, std::u16string(u"7D79"), uint32_t{7}};
    channel.Report(record);
    channel.FailureReason() = "stopped";
    channel.Final(u"ExtractSubFiles", 4, u"a.img", u"/out");
  }
  const std::vector<FakePagePort::Call> calls = page.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].target, PageCallTarget(uint64_t{17}));
  const std::vector<ScriptValue> report{ScriptValue::String(u"ExtractSubFiles"), ScriptValue::Int32(0x10000001),
                                        ScriptValue::String(u"a.img"),           ScriptValue::Int32(3),
                                        ScriptValue::String(u"/out/a.img"),      ScriptValue::Int32(-2147483647 - 1),
                                        ScriptValue::Int32(4),
                                        ScriptValue::String(u"the entry's bytes lie outside the archive"),
                                        ScriptValue::UInt32(3000000000u),        ScriptValue::String(u"7D79"),
                                        ScriptValue::UInt32(7)};
  EXPECT_EQ(calls[0].args, report);
  const std::vector<ScriptValue> final{ScriptValue::String(u"ExtractSubFiles"), ScriptValue::Int32(0x20000004),
                                       ScriptValue::String(u"a.img"),           ScriptValue::Int32(-1),
                                       ScriptValue::String(u"/out"),            ScriptValue::Int32(1),
                                       ScriptValue::Int32(1),                   ScriptValue::String(u"stopped")};
  EXPECT_EQ(calls[1].args, final);
  // The final report moves no taskbar; the function is let go with the channel.
  EXPECT_EQ(page.TaskbarPosts().size(), 1u);
  EXPECT_EQ(page.ReleasedFunctions(), std::vector<uint64_t>{17});
}

VRO_CALLBACK_PARAM Progress(uint32_t done) {
  VRO_CALLBACK_PARAM record;
  record.operation = u"ExtractSubFiles";
  record.done = done;
  record.total = 1000;
  return record;
}

// Once the page answers a progress report with kAnswerGoOnUnattended, the
// worker posts the next progress reports without waiting (every one still
// reaches the page, in order), and the first -1 among their answers stops
// it at its next report; a question waits for the reports before it.
TEST(ReportChannelTest, ProgressTheCallbackLetsGoUnattended) {
  struct Case {
    const char* what;
    int32_t stopAt;      // the report whose answer is -1; 0 for none
    bool questionAfter;  // a question follows the reports
    int32_t lastAnswer;  // what the worker's last report or question gets
    bool questionAsked;
  };
  const Case cases[] = {
      {"no stop: every report goes on, each posted", 0, false, 0, false},
      {"a stop comes back: a later report answers -1", 5, false, -1, false},
      {"a question waits, and is answered by the page", 0, true, 2, true},
      {"a question after a stop is not asked", 150, true, -1, false},
  };
  WorkThreadManager workers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePagePort page;
    const auto isQuestion = [](const FakePagePort::Call& call) {
      return call.args[1] == ScriptValue::Int32(VRO_STATUS_QUESTION_1);
    };
    page.SetResponder([&c, isQuestion](const FakePagePort::Call& call) {
      if (isQuestion(call)) return PageAnswer{PageAnswer::Integer, 2};
      const int32_t done = call.args[5].ToInt32();
      if (done == c.stopAt) return PageAnswer{PageAnswer::Integer, kVroAnswerStop};
      return PageAnswer{PageAnswer::Integer, done == 1 ? ReportChannel::kAnswerGoOnUnattended : 0};
    });
    size_t posted = 0;
    {
      ReportChannel channel(page, PageCallTarget(std::u16string(u"f")), workers);
      VRO_CALLBACK_PARAM record = Progress(1);
      channel.Report(record);
      EXPECT_EQ(record.answer, 0);  // the page's own value never reaches the operation
      int32_t last = 0;
      for (uint32_t done = 2; done <= 200 && last != kVroAnswerStop; ++done) {
        record = Progress(done);
        channel.Report(record);
        last = record.answer;
        if (last != kVroAnswerStop) posted = done;
      }
      if (c.questionAfter && last != kVroAnswerStop) {
        record = Question(kVroAnswerStop);
        channel.Report(record);
        last = record.answer;
      }
      EXPECT_EQ(last, c.lastAnswer);
    }
    const size_t expected = posted + (c.questionAsked ? 1 : 0);
    ASSERT_TRUE(page.WaitForAnswered(expected));
    const std::vector<FakePagePort::Call> calls = page.Calls();
    ASSERT_EQ(calls.size(), expected);
    for (size_t i = 0; i < posted; ++i) {
      EXPECT_EQ(calls[i].args[5], ScriptValue::Int32(int32_t(i + 1)));
    }
    EXPECT_EQ(isQuestion(calls.back()), c.questionAsked);
    if (c.stopAt != 0) {
      EXPECT_GE(posted, size_t(c.stopAt));
    }
  }
}

// A port that loses the call: the answer function goes unrun.
class LosingPort final : public PagePort {
 public:
  void PostCall(const PageCallTarget&, std::vector<ScriptValue>, Answered) override {}
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}
};

TEST(ReportChannelTest, ACallThatNeverRunsCountsAsAPageGone) {
  WorkThreadManager workers;
  LosingPort page;
  ReportChannel channel(page, PageCallTarget(std::u16string(u"f")), workers);
  VRO_CALLBACK_PARAM record = Question(0);
  channel.Report(record);
  EXPECT_EQ(record.answer, -1);
}

// Shutdown: a worker waiting for a page that does not answer gives up with
// -1 within a wait step; the call still runs later and its answer lands in
// the shared slot, not in the worker.
TEST(ReportChannelTest, StoppingEndsTheWait) {
  FakePagePort page;
  page.SetResponder([](const FakePagePort::Call&) { return PageAnswer{PageAnswer::Integer, 1}; });
  page.Hold();
  WorkThreadManager workers;
  std::promise<int32_t> answer;
  workers.Start([&] {
    ReportChannel channel(page, PageCallTarget(std::u16string(u"f")), workers);
    VRO_CALLBACK_PARAM record = Question(0);
    channel.Report(record);
    answer.set_value(record.answer);
    return 0;
  });
  ASSERT_TRUE(page.WaitForPosted(1));
  const auto start = std::chrono::steady_clock::now();
  workers.WaitAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, ReportChannel::kWaitStep + 1s);
  EXPECT_EQ(answer.get_future().get(), -1);
  page.Release();
  EXPECT_TRUE(page.WaitForAnswered(1));
}

TEST(ReportChannelTest, OpenFilesGoToTheirGlobalFunction) {
  FakePagePort page;
  PostOpenFiles(page, u"/a.vro\n/b.vro");
  ASSERT_TRUE(page.WaitForAnswered(1));
  const auto calls = page.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, PageCallTarget(std::u16string(u"_APPCALLBACK_OPENFILES")));
  EXPECT_EQ(calls[0].args, std::vector<ScriptValue>{ScriptValue::String(u"/a.vro\n/b.vro")});
}

}  // namespace

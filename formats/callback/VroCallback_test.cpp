/*
 * Checks VroReporter from the receiver's side. With no callback, each call returns its preset;
 * with one, each report arrives as a filled record whose answer the receiver may overwrite. The
 * second test copies every record it sees, so it can compare reports after the shared record has
 * been reused. It also checks how Final sets index, counts and status.
 */
#include "formats/callback/VroCallback.h"

#include <gtest/gtest.h>

namespace {

TEST(VroReporter, WithoutCallbackThePresetStands) {
  VroReporter reporter({}, kVroOpExtractPicture);
  EXPECT_FALSE(reporter.HasCallback());
  EXPECT_EQ(reporter.Progress(u"a.img", 3, u"/out/a_3.png", 4, 10), 0);
  // Ask without a preset argument uses kVroAnswerStop.
  EXPECT_EQ(reporter.Ask(VRO_STATUS_QUESTION_1, u"a.img", 3, u"/out", 4, 10), kVroAnswerStop);
  EXPECT_EQ(reporter.Ask(VRO_STATUS_QUESTION_2, u"a.img", 3, u"/out", 4, 10, 1), 1);
}

TEST(VroReporter, FillsTheRecordAndReturnsTheAnswer) {
  std::vector<VRO_CALLBACK_PARAM> seen;
  VroReporter reporter(
      [&](VRO_CALLBACK_PARAM& p) {
        // The copy is taken before the answer is written, so seen keeps the preset the producer
        // sent and not the receiver's reply.
        seen.push_back(p);
        // Progress reports get 0 and questions get retry, so each return value shows which report
        // it answered.
        p.answer = p.status == VRO_STATUS_PROGRESS ? 0 : kVroAnswerRetry;
      },
      kVroOpReplaceSubFile);
  EXPECT_EQ(reporter.Progress(u"x.img", -1, u"/t", 1, 2), 0);
  EXPECT_EQ(reporter.Ask(VRO_STATUS_QUESTION_3, u"y.img", 5, u"/u", 2, 2, kVroAnswerStop, "why", {7u, u"found"}),
            kVroAnswerRetry);
  reporter.Final(4, u"s", u"t");
  ASSERT_EQ(seen.size(), 3u);

  // A question's reason and extras go with it alone: the record is reused.
  EXPECT_EQ(seen[1].reason, "why");
  EXPECT_EQ(seen[1].extras, (std::vector<VroExtra>{7u, u"found"}));
  EXPECT_TRUE(seen[2].reason.empty());
  EXPECT_TRUE(seen[2].extras.empty());

  EXPECT_EQ(seen[0].operation, u"ReplaceSubFile");
  EXPECT_EQ(seen[0].subject, u"x.img");
  EXPECT_EQ(seen[0].status, VRO_STATUS_PROGRESS);
  EXPECT_EQ(seen[0].answer, 0);
  EXPECT_EQ(seen[1].index, 5);
  EXPECT_EQ(seen[1].target, u"/u");
  EXPECT_EQ(seen[1].done, 2u);
  EXPECT_EQ(seen[1].answer, kVroAnswerStop);  // the preset the receiver sees
  EXPECT_TRUE(IsVroQuestion(seen[1].status));
  // Exit code 4 OR-ed with the final bit 0x20000000.
  EXPECT_EQ(seen[2].status, 0x20000004u);
  EXPECT_TRUE(IsVroFinal(seen[2].status));
  EXPECT_EQ(seen[2].index, -1);
  EXPECT_EQ(seen[2].done, 1u);
  EXPECT_EQ(seen[2].total, 1u);
  EXPECT_EQ(seen[2].operation, u"ReplaceSubFile");
}

TEST(VroReporter, FinalReportOfSuccess) {
  uint32_t status = 0;
  VroReporter reporter([&](VRO_CALLBACK_PARAM& p) { status = p.status; }, kVroOpMergeImg);
  reporter.Final(0, u"", u"");
  // Exit code 0 leaves only the final bit set.
  EXPECT_EQ(status, VRO_STATUS_FINAL);
}

}  // namespace

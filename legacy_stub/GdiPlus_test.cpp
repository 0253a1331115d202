/*
 * Drives StartGdiPlus and StopGdiPlus against the native session counter. After each step the
 * tests check the stored flags, whether a token is held and how many sessions are open.
 */
#include "legacy_stub/GdiPlus.h"

#include <gtest/gtest.h>

#include "legacy_stub/GdiPlusSession_native.h"
#include "legacy_stub/Version.h"

namespace {

// The flags and token are process-wide: every test leaves them stopped.
class GdiPlus : public ::testing::Test {
 protected:
  // Stopping here resets the two process-wide words, so the next test starts from zero flags and
  // no open session.
  void TearDown() override {
    StopGdiPlus();
    ExpectState(0, false, 0);
  }

  static void ExpectState(std::uint32_t flags, bool hasToken, int openSessions) {
    EXPECT_EQ(helvin::GdiPlusFlags(), flags);
    EXPECT_EQ(helvin::GdiPlusToken() != 0, hasToken);
    EXPECT_EQ(helvin::OpenGdiPlusSessions(), openSessions);
  }
};

TEST_F(GdiPlus, StartWithBit0StartsAndStopEndsIt) {
  // 0x5 has bit 0 set, and the whole word is stored as given, not just bit 0.
  EXPECT_EQ(StartGdiPlus(0x5), 0);
  ExpectState(0x5, true, 1);
  EXPECT_EQ(StopGdiPlus(), 0);
  ExpectState(0, false, 0);
}

TEST_F(GdiPlus, StartWithoutBit0OnlyStoresTheFlags) {
  // 0x6 has bit 0 clear, so the flags are kept but no session is started.
  EXPECT_EQ(StartGdiPlus(0x6), 0);
  ExpectState(0x6, false, 0);
}

TEST_F(GdiPlus, StopWithoutStartOnlyClearsTheWords) {
  StartGdiPlus(0x6);
  EXPECT_EQ(StopGdiPlus(), 0);
  ExpectState(0, false, 0);
  // A second stop finds bit 0 clear and changes nothing.
  EXPECT_EQ(StopGdiPlus(), 0);
  ExpectState(0, false, 0);
}

TEST_F(GdiPlus, StartingAgainEndsTheEarlierStart) {
  StartGdiPlus(1);
  const auto first = helvin::GdiPlusToken();
  // The restart first stops the earlier session, so one session stays open and it holds a fresh
  // token.
  StartGdiPlus(1);
  EXPECT_NE(helvin::GdiPlusToken(), first);
  ExpectState(1, true, 1);

  StartGdiPlus(0);  // a start without bit 0 still ends the running one
  ExpectState(0, false, 0);
}

// 1 x 100 + 2 x 10 + 3 = 123.
TEST(Version, LibraryVersionMirrorsTheVersionResource) { EXPECT_EQ(GetLibraryVersion(), 123); }

}  // namespace

#include "legacy_stub/GdiPlus.h"

#include <gtest/gtest.h>

#include "legacy_stub/GdiPlusSession_native.h"
#include "legacy_stub/Version.h"

namespace {

// The flags and token are process-wide: every test leaves them stopped.
class GdiPlus : public ::testing::Test {
 protected:
  void TearDown() override {
    StopGdiPlus();
    EXPECT_EQ(helvin::OpenGdiPlusSessions(), 0);
  }
};

TEST_F(GdiPlus, StartWithBit0StartsAndStopEndsIt) {
  EXPECT_EQ(StartGdiPlus(0x5), 0);
  EXPECT_EQ(helvin::GdiPlusFlags(), 0x5u);
  EXPECT_NE(helvin::GdiPlusToken(), 0u);
  EXPECT_EQ(helvin::OpenGdiPlusSessions(), 1);

  EXPECT_EQ(StopGdiPlus(), 0);
  EXPECT_EQ(helvin::GdiPlusFlags(), 0u);
  EXPECT_EQ(helvin::GdiPlusToken(), 0u);
  EXPECT_EQ(helvin::OpenGdiPlusSessions(), 0);
}

TEST_F(GdiPlus, StartWithoutBit0OnlyStoresTheFlags) {
  EXPECT_EQ(StartGdiPlus(0x6), 0);
  EXPECT_EQ(helvin::GdiPlusFlags(), 0x6u);
  EXPECT_EQ(helvin::GdiPlusToken(), 0u);
  EXPECT_EQ(helvin::OpenGdiPlusSessions(), 0);
}

TEST_F(GdiPlus, StopWithoutStartOnlyClearsTheWords) {
  StartGdiPlus(0x6);
  EXPECT_EQ(StopGdiPlus(), 0);
  EXPECT_EQ(helvin::GdiPlusFlags(), 0u);
  EXPECT_EQ(StopGdiPlus(), 0);
  EXPECT_EQ(helvin::GdiPlusFlags(), 0u);
  EXPECT_EQ(helvin::GdiPlusToken(), 0u);
}

TEST_F(GdiPlus, StartingAgainEndsTheEarlierStart) {
  StartGdiPlus(1);
  const auto first = helvin::GdiPlusToken();
  StartGdiPlus(1);
  EXPECT_NE(helvin::GdiPlusToken(), first);
  EXPECT_EQ(helvin::OpenGdiPlusSessions(), 1);

  StartGdiPlus(0);  // a start without bit 0 still ends the running one
  EXPECT_EQ(helvin::OpenGdiPlusSessions(), 0);
  EXPECT_EQ(helvin::GdiPlusToken(), 0u);
}

TEST(Version, LibraryVersionMirrorsTheVersionResource) { EXPECT_EQ(GetLibraryVersion(), 123); }

}  // namespace

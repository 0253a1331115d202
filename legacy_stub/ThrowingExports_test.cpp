/*
 * Calls every throwing export with a range of arguments and checks that each one raises the
 * library's runtime_error. It also checks that FreeAndThrow releases and clears the block before
 * it throws.
 */
#include "legacy_stub/ThrowingExports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Every throwing export raises std::runtime_error whose text is "error".
void ExpectLibraryError(const std::function<void()>& call, const std::string& what) {
  // Each call is checked on its own, so a single test can go through all the exports.
  try {
    call();
    // Reaching this line means the call returned normally.
    ADD_FAILURE() << what << ": no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "error") << what;
  } catch (...) {
    // Any other exception is caught here and fails the check, so it does not end the test.
    ADD_FAILURE() << what << ": an exception other than the library's";
  }
}

TEST(ThrowingExports, AllThrowTheLibraryErrorWhateverTheirArguments) {
  // sizeof source is 17: sixteen characters plus the NUL.
  const char source[] = "sixteen bytes...";
  ExpectLibraryError([] { ThrowErrorStub(); }, "ThrowErrorStub");
  ExpectLibraryError([] { AllocZeroedAndThrow(0); }, "AllocZeroedAndThrow(0)");
  ExpectLibraryError([] { AllocZeroedAndThrow(4096); }, "AllocZeroedAndThrow(4096)");
  ExpectLibraryError([] { AllocCopyAndThrow(nullptr, 16); }, "AllocCopyAndThrow(null, 16)");
  ExpectLibraryError([&] { AllocCopyAndThrow(source, 0); }, "AllocCopyAndThrow(source, 0)");
  ExpectLibraryError([&] { AllocCopyAndThrow(source, sizeof source); }, "AllocCopyAndThrow(source, n)");
  ExpectLibraryError([] { FreeAndThrow(nullptr); }, "FreeAndThrow(null)");
}

TEST(ThrowingExports, FreeAndThrowFreesTheBlockAndClearsThePointer) {
  // The block comes from malloc because FreeAndThrow releases it with free().
  void* block = std::malloc(32);
  ASSERT_NE(block, nullptr);
  ExpectLibraryError([&] { FreeAndThrow(&block); }, "FreeAndThrow(block)");
  // The pointer is cleared even though the call threw.
  EXPECT_EQ(block, nullptr);
  // A pointer that is already null stays null.
  ExpectLibraryError([&] { FreeAndThrow(&block); }, "FreeAndThrow(null block)");
  EXPECT_EQ(block, nullptr);
}

}  // namespace

#include "common/memory/RecordBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
  std::string text = std::string(40, 'x');  // owns heap memory, which must be freed
  int value = 7;
};

// Records in the block and past it are made initialised and destroyed once
// each, whatever the order in which their owners let go (the sanitizer build
// catches a record freed the wrong way).
TEST(RecordBlock, RecordsInAndPastTheBlockAreDestroyedOnce) {
  RecordBlock<Counted> block;
  block.Reset(3);
  std::vector<RecordPtr<Counted>> records;
  for (size_t i = 0; i < 5; ++i) records.push_back(block.Make(i));
  EXPECT_EQ(Counted::alive, 5);
  for (const auto& r : records) EXPECT_EQ(r->value, 7);
  records.erase(records.begin() + 1);  // one in the block
  records.erase(records.begin() + 3);  // one past it
  EXPECT_EQ(Counted::alive, 3);
  records.clear();
  EXPECT_EQ(Counted::alive, 0);
  block.Reset(0);
}

}  // namespace

#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/render/PictureMemory.h"

namespace formats_testing {

// Picture memory without a bound that keeps count: every share asked for
// (granted unless refuse is set, then refused with kRefusal) and the most
// held at once. Read the counts once the shares' takers are done.
class CountingMemory final : public PictureMemory {
 public:
  static constexpr const char* kRefusal = "no memory for pictures in this test";

  bool refuse = false;
  std::vector<uint64_t> asked;
  uint64_t held = 0;
  uint64_t peak = 0;

  std::unique_ptr<Share> Take(uint64_t bytes, std::string& why) override {
    std::lock_guard lock(lock_);
    asked.push_back(bytes);
    if (refuse) {
      why = kRefusal;
      return nullptr;
    }
    held += bytes;
    peak = std::max(peak, held);
    return std::make_unique<Counted>(*this, bytes);
  }

  uint64_t LargestAsked() const { return asked.empty() ? 0 : *std::max_element(asked.begin(), asked.end()); }

 private:
  class Counted final : public Share {
   public:
    Counted(CountingMemory& memory, uint64_t bytes) : memory_(memory), bytes_(bytes) {}
    ~Counted() override { Keep(0); }
    void Keep(uint64_t bytes) override {
      std::lock_guard lock(memory_.lock_);
      if (bytes >= bytes_) return;
      memory_.held -= bytes_ - bytes;
      bytes_ = bytes;
    }

   private:
    CountingMemory& memory_;
    uint64_t bytes_;
  };

  std::mutex lock_;
};

}  // namespace formats_testing

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/render/PictureMemory.h"
#include "host/scheme/RenderBudget.h"

// The render budget as the memory that the workers' extractions, merges
// and imports draw their pictures within, shared with the "client" scheme
// and the render cache: a taker waits up to `wait` for its share (cached
// pictures are dropped to make room) and is refused with the budget's
// reason.
class RenderBudgetMemory final : public PictureMemory {
 public:
  RenderBudgetMemory(RenderBudget& budget, std::chrono::milliseconds wait) : budget_(budget), wait_(wait) {}

  std::unique_ptr<Share> Take(uint64_t bytes, std::string& why) override;

 private:
  RenderBudget& budget_;
  const std::chrono::milliseconds wait_;
};

/*
 * Adapts RenderBudget to PictureMemory. Take waits up to wait_ for a budget share and wraps it so
 * that Keep hands bytes back. Otherwise it fills why with the budget's refusal and gives null.
 */
#include "host/scheme/RenderBudgetMemory.h"

#include <utility>

namespace {

class BudgetShare final : public PictureMemory::Share {
 public:
  explicit BudgetShare(RenderBudget::Share share) : share_(std::move(share)) {}
  // Dropping the wrapper drops share_, returning whatever it still holds.
  void Keep(uint64_t bytes) override { share_.Keep(bytes); }

 private:
  RenderBudget::Share share_;
};

}  // namespace

std::unique_ptr<PictureMemory::Share> RenderBudgetMemory::Take(uint64_t bytes, std::string& why) {
  RenderBudget::Share share = budget_.Take(bytes, wait_);
  if (!share) {
    why = budget_.Refusal(bytes);
    return nullptr;
  }
  return std::make_unique<BudgetShare>(std::move(share));
}

#pragma once

#include <string>

#include "formats/callback/VroCallback.h"

// Runs attempt until it succeeds, asking the question `code` after each
// failure, with why as its reason: why and target are read at each
// question, so they tell what the failed attempt left there. The answer 2
// tries again, any other answer (or no callback) gives up. True when an
// attempt succeeded.
template <typename Attempt>
bool WithRetries(VroReporter& reporter, uint32_t code, const std::u16string& subject, int32_t index,
                 const std::u16string& target, uint32_t done, uint32_t total, const std::string& why,
                 Attempt attempt) {
  while (!attempt()) {
    if (reporter.Ask(code, subject, index, target, done, total, kVroAnswerStop, why) != kVroAnswerRetry) return false;
  }
  return true;
}

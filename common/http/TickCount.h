#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of the steady clock: for ages and timeouts, never for dates.
inline int64_t TickCountMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

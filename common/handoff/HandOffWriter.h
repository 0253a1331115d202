#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The launcher's side of the hand-off (HandOffNames.h): it leaves the data
// for one start of the main program, starts it, waits until the program says
// that it has read the data, and clears up.

struct HandOffOutcome {
  enum class Status {
    kTaken,         // started; the program read the data within the wait
    kNotTaken,      // started; the wait ran out (or the program left without a word)
    kCreateFailed,  // the objects could not be made: nothing was started
    kStartFailed,   // the objects were made, but the start failed
  };
  Status status = Status::kCreateFailed;
  // errno of the failure (EEXIST when an object of that id exists already);
  // 0 after a start.
  int error = 0;
  std::string reason;
};

// Starts the program that is to read the hand-off with the given id. On
// failure it returns false and leaves errno and the reason in error and why.
using HandOffStarter = std::function<bool(std::u16string_view id, int& error, std::string& why)>;

// Makes the file and the FIFO of id, both mode 0600 in the private folder,
// the file holding data's size as u32 little-endian and then data; calls
// start; after a successful start waits up to wait for the reader's byte.
// Names that exist already are refused (EEXIST) and left alone, never
// shared: only one hand-off uses an id. Whatever happens, the names this
// call made are gone when it returns.
HandOffOutcome HandOffAndWait(std::u16string_view id, std::span<const uint8_t> data, const HandOffStarter& start,
                              std::chrono::milliseconds wait);

/*
 * Routes debug text to an installed sink or, failing that, to stderr when ZAN_DEBUG is "1". The
 * sink and its lock are function-local statics. SetDebugSink swaps the sink under the lock.
 * DebugWriteW turns reasons into English before taking the lock, then calls the sink or writes to
 * stderr while holding it.
 */
#include "common/debug/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"

namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

DebugSink& InstalledSink() {
  static DebugSink sink;
  return sink;
}

bool StderrWanted() {
  static const bool wanted = [] {
    const char* value = std::getenv("ZAN_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

void WriteToStderr(std::u16string_view text) {
  std::string line = WideToUtf8(text);
  // Empty text still becomes a single line feed.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard guard(SinkLock());
  std::swap(InstalledSink(), sink);
  return sink;
}

bool DebugOutputEnabled() {
  // ZAN_DEBUG is checked first and needs no lock, since it is fixed after its first read.
  if (StderrWanted()) return true;
  std::lock_guard guard(SinkLock());
  return static_cast<bool>(InstalledSink());
}

void DebugWriteW(std::u16string_view written) {
  const std::u16string text = ReasonsInEnglish(written);
  // The mutex is not recursive, so a sink that writes debug output would block on itself. Holding
  // it across the stderr write also keeps writes from different threads apart.
  std::lock_guard guard(SinkLock());
  if (InstalledSink()) {
    InstalledSink()(text);
    return;
  }
  if (StderrWanted()) WriteToStderr(text);
}

/*
 * Runs the shared hand-off with a fresh id. It supplies a starter that launches the program and
 * reports errno and its text on failure, then turns the outcome into a return value and, on
 * failure, a message to the user.
 */
#include "launcher/handoff/HandOffAndStart.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "common/debug/DebugOutput.h"
#include "common/handoff/HandOffNames.h"
#include "common/handoff/HandOffWriter.h"
#include "common/notify/Notifier.h"
#include "common/stream/KaMemStream.h"
#include "launcher/handoff/StartProcess.h"
#include "launcher/messages/LauncherMessages.h"

bool HandOffAndStart(const std::u16string& program, KaMemStream& data, std::chrono::milliseconds wait) {
  // A stream with no data hands off an empty span.
  const std::span<const uint8_t> bytes(data.Data(), data.Data() ? data.GetSize() : 0);
  const auto start = [&](std::u16string_view id, int& error, std::string& why) {
    if (StartProcess(u"pin:" + std::u16string(id), program)) return true;
    error = errno;
    why = std::strerror(error);
    return false;
  };
  const HandOffOutcome outcome = HandOffAndWait(NewHandOffId(), bytes, start, wait);
  using Status = HandOffOutcome::Status;
  if (outcome.status == Status::kNotTaken) DebugPrintW("[INFO]Launcher: the program did not take the hand-off in time");
  // kNotTaken still counts as started. Any failure status other than kStartFailed is shown as the
  // hand-off objects not being made.
  if (outcome.status == Status::kTaken || outcome.status == Status::kNotTaken) return true;
  DebugPrintW("[INFO]Launcher: hand-off failed: {}", outcome.reason);
  ShowError(outcome.status == Status::kStartFailed ? launcher_messages::CannotStart(outcome.error)
                                                   : launcher_messages::CannotCreateHandOff(outcome.error));
  return false;
}

/*
 * Fills one reused record of a VroReporter and hands it to an optional callback. Progress, Ask and
 * Final are thin wrappers over Send. Send overwrites every field except the operation name, calls
 * the receiver synchronously and returns whatever answer the receiver left in the record.
 */
#include "formats/callback/VroCallback.h"

VroReporter::VroReporter(VroCallback callback, std::u16string operation) : callback_(std::move(callback)) {
  record_.operation = std::move(operation);
}

int32_t VroReporter::Send(std::u16string subject, int32_t index, std::u16string target, uint32_t done,
                          uint32_t total, uint32_t status, int32_t preset, std::string reason,
                          std::vector<VroExtra> extras) {
  record_.subject = std::move(subject);
  record_.index = index;
  record_.target = std::move(target);
  record_.done = done;
  record_.total = total;
  record_.status = status;
  // The preset goes in before the call, so with no callback, or a receiver that leaves the field
  // alone, the preset is what comes back.
  record_.answer = preset;
  record_.reason = std::move(reason);
  // Reason and extras are replaced on every call, so a question's text and values never carry over
  // into the next report.
  record_.extras = std::move(extras);
  if (callback_) callback_(record_);
  return record_.answer;
}

int32_t VroReporter::Progress(std::u16string subject, int32_t index, std::u16string target, uint32_t done,
                              uint32_t total) {
  return Send(std::move(subject), index, std::move(target), done, total, VRO_STATUS_PROGRESS, 0, {}, {});
}

int32_t VroReporter::Ask(uint32_t code, std::u16string subject, int32_t index, std::u16string target,
                         uint32_t done, uint32_t total, int32_t preset, std::string reason,
                         std::vector<VroExtra> extras) {
  return Send(std::move(subject), index, std::move(target), done, total, code, preset, std::move(reason),
              std::move(extras));
}

void VroReporter::Final(uint32_t exitCode, std::u16string subject, std::u16string target) {
  // A final report always has index -1, done = total = 1, and the exit code OR-ed with the final
  // bit (exit code 4 gives 0x20000004).
  Send(std::move(subject), -1, std::move(target), 1, 1, exitCode | VRO_STATUS_FINAL, 0, {}, {});
}

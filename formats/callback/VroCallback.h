#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// A value that a report carries for the application beyond the record's own
// fields: a number or a text.
using VroExtra = std::variant<uint32_t, std::u16string>;

// The record through which long operations report progress, ask questions
// and, from the script workers, report their end; and the callback type that
// carries it to the application.
struct VRO_CALLBACK_PARAM {
  std::u16string operation;  // name of the reporting operation (kVroOp*)
  std::u16string subject;    // item worked on; empty where there is none
  int32_t index = -1;        // number belonging to the subject; -1 where there is none
  std::u16string target;     // path written (or read, for imports)
  uint32_t done = 0;         // items reached, the current one included
  uint32_t total = 0;        // items of the whole operation
  uint32_t status = 0;       // VRO_STATUS_*
  int32_t answer = 0;        // preset by the producer, overwritten by the receiver
  // Why the step of a question failed, or, in a final report with a
  // non-zero exit code, why the operation failed: UTF-8 text for the user;
  // empty in progress reports and where there is nothing more to say.
  std::string reason;
  // What a question carries beyond its record, in the order its operation
  // states (the counts, sizes or digests a page compares to word it); empty
  // where there is nothing more. The record's own fields keep the meanings
  // above whatever travels here.
  std::vector<VroExtra> extras;
};

// Status words.
inline constexpr uint32_t VRO_STATUS_PROGRESS = 0;
inline constexpr uint32_t VRO_STATUS_QUESTION = 0x10000000;  // bit of the question codes
inline constexpr uint32_t VRO_STATUS_QUESTION_1 = 0x10000001;
inline constexpr uint32_t VRO_STATUS_QUESTION_2 = 0x10000002;
inline constexpr uint32_t VRO_STATUS_QUESTION_3 = 0x10000003;
inline constexpr uint32_t VRO_STATUS_FINAL = 0x20000000;  // OR-ed with the worker's exit code

// Answers with a meaning shared by every asking operation.
inline constexpr int32_t kVroAnswerRetry = 2;
inline constexpr int32_t kVroAnswerStop = -1;  // also the answer when workers are being stopped
// Where a question offers it (its operation says so): go on, and take this
// answer for every later question of the same kind without asking it.
inline constexpr int32_t kVroAnswerForAll = 3;

// Operation names, as put in `operation`.
inline constexpr char16_t kVroOpExtractPicture[] = u"ExtractPicture";
inline constexpr char16_t kVroOpExtractSubFiles[] = u"ExtractSubFiles";
inline constexpr char16_t kVroOpExtractGif[] = u"ExtractGIF";
inline constexpr char16_t kVroOpTryUnpackFromFile[] = u"TryUnpackFromFile";
inline constexpr char16_t kVroOpEnumListFile[] = u"EnumListFile";
inline constexpr char16_t kVroOpReplaceSubFile[] = u"ReplaceSubFile";
inline constexpr char16_t kVroOpReplaceVroFile[] = u"ReplaceVROFile";
inline constexpr char16_t kVroOpMergeImg[] = u"MergeImg";
inline constexpr char16_t kVroOpRelinkTextureBatch[] = u"RelinkTextureBatch";
inline constexpr char16_t kVroOpModifyTextures[] = u"ModifyTextures";

// Called synchronously on the producer's thread; returns when the receiver
// has put its answer into the record. May be empty.
using VroCallback = std::function<void(VRO_CALLBACK_PARAM&)>;

inline bool IsVroQuestion(uint32_t status) { return (status & VRO_STATUS_QUESTION) != 0; }
inline bool IsVroFinal(uint32_t status) { return (status & VRO_STATUS_FINAL) != 0; }

// The producer's side of one operation call: one record, kept for the whole
// call, its operation name set once and the other fields overwritten for each
// report. Without a callback nothing is sent and each call gives back the
// preset answer, which is each operation's no-callback path.
class VroReporter {
 public:
  VroReporter(VroCallback callback, std::u16string operation);

  bool HasCallback() const { return static_cast<bool>(callback_); }
  const VRO_CALLBACK_PARAM& record() const { return record_; }

  // A progress report (status 0, answer preset 0); returns the answer.
  int32_t Progress(std::u16string subject, int32_t index, std::u16string target, uint32_t done, uint32_t total);
  // A question (code 0x10000001..3), saying why its step failed and
  // carrying extras; returns the answer, preset when nobody answers.
  int32_t Ask(uint32_t code, std::u16string subject, int32_t index, std::u16string target, uint32_t done,
              uint32_t total, int32_t preset = kVroAnswerStop, std::string reason = {},
              std::vector<VroExtra> extras = {});
  // The final report of a script worker: status = exit code | 0x20000000,
  // index -1, done = total = 1. Its answer is not read.
  void Final(uint32_t exitCode, std::u16string subject, std::u16string target);

 private:
  int32_t Send(std::u16string subject, int32_t index, std::u16string target, uint32_t done, uint32_t total,
               uint32_t status, int32_t preset, std::string reason, std::vector<VroExtra> extras);

  VroCallback callback_;
  VRO_CALLBACK_PARAM record_;
};

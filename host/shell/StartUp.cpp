#include "host/shell/StartUp.h"

#include <cerrno>

#include "common/debug/DebugOutput.h"
#include "common/handoff/HandOffReader.h"
#include "common/notify/Notifier.h"
#include "common/system/Registry.h"
#include "common/system/RuntimeFolder.h"
#include "common/system/SystemInfo.h"
#include "common/text/KeyValueList.h"
#include "common/text/NumberText.h"
#include "common/text/TextFormat.h"
#include "common/text/TextReplace.h"
#include "host/core/ZANKaCore.h"
#include "host/uipack/UiResourceMap.h"

namespace {

// The error number that the message this program shows for hand-off data
// that does not parse carries, with the system's text for that number.
constexpr unsigned kBadDataCode = 23;
constexpr std::u16string_view kBadDataText = u"Data error (cyclic redundancy check).";

StartUpOutcome Stop(int exitCode) {
  StartUpOutcome outcome;
  outcome.exitCode = exitCode;
  return outcome;
}

StartUpOutcome StopWithMessage(std::u16string_view text) {
  ShowError(text);
  return Stop(1);
}

std::u16string ServerOption(ZANKaCore& core, std::u16string_view key) {
  std::u16string value;
  core.GetServerOption(key, value);
  return value;
}

bool RecordProgramFolder(const std::u16string& folder) {
  constexpr std::u16string_view kKey = u"Software\\Movra\\Zan_Carvester";
  std::string why;
  // Written only when it changed, so that most starts leave the file alone.
  if (RegReadString(RegRoot::kCurrentUser, kKey, u"3.0", &why) == folder) return true;
  if (RegWriteString(RegRoot::kCurrentUser, kKey, u"3.0", folder, &why)) return true;
  DebugPrintW("[INFO]Settings store: {}\n", why);
  return false;
}

// The folder where the program's locks (the settings store's too) and the
// hand-off live must be ours alone: without it another user could take or
// fake them.
std::optional<StartUpOutcome> CheckRuntimeFolder() {
  std::string why;
  if (!GetRuntimeFolder(&why).empty()) return std::nullopt;
  return StopWithMessage(RuntimeFolderMessage(why));
}

bool EarlierVersionRuns() {
  NamedLock lock;
  return lock.TryAcquire(u"Mutex_Carvester_Suite") == NamedLock::Result::kBusy;
}

std::u16string OpenFailedMessage(int error) {
  std::u16string text;
  GetSystemErrorText(error, text);
  const unsigned code = static_cast<unsigned>(error);
  return MakeFormatStringW("错误：打开镜像文件失败。[{}]\r\nError : Open map file failed. [{}]\r\n\r\n{}", code, code,
                           text);
}

std::u16string BadDataMessage(size_t received) {
  return MakeFormatStringW(
      "错误：打开镜像文件失败。[{}][{}]\r\nError : Open map file failed. [{}][{}]\r\n\r\n{}", kBadDataCode,
      received, kBadDataCode, received, kBadDataText);
}

// Takes the launcher's hand-off into the launch options. Nothing when the
// start goes on; otherwise the way it ends.
std::optional<StartUpOutcome> ReceiveLaunchOptions(ZANKaCore& core, std::u16string_view commandLine) {
  KeyValueMapW items;
  ParseKeyValueList(commandLine, u':', u',', items);
  const auto pin = items.find(u"pin");
  const HandOffReceipt receipt = ReceiveHandOff(pin == items.end() ? std::u16string_view{} : pin->second);
  if (!receipt.reason.empty()) DebugPrintW("[INFO]Hand-off: {}\n", receipt.reason);
  using Status = HandOffReceipt::Status;
  if (!receipt.withEvent) {
    // The fixed hand-off: without it, or with anything wrong in it, the
    // program ends without a word.
    if (receipt.status != Status::kReceived) return Stop(0);
    if (!core.LoadServerOptions(receipt.data.data(), static_cast<uint32_t>(receipt.data.size()))) return Stop(0);
    return std::nullopt;
  }
  switch (receipt.status) {
    case Status::kReceived:
    case Status::kNoEvent:
    case Status::kBadLength:
      break;
    case Status::kNoFile:
    case Status::kReadFailed:
      return StopWithMessage(OpenFailedMessage(receipt.error));
    case Status::kRefused:
      return StopWithMessage(OpenFailedMessage(receipt.error ? receipt.error : EACCES));
  }
  const size_t received = receipt.status == Status::kReceived ? receipt.data.size() : 0;
  if (!core.LoadServerOptions(received ? receipt.data.data() : nullptr, static_cast<uint32_t>(received))) {
    return StopWithMessage(BadDataMessage(received));
  }
  return std::nullopt;
}

bool LoadUiPacks(ZANKaCore& core) {
  std::u16string folder = core.ProgramFolder() + ServerOption(core, u"Zan_Carvester/uipaks/folder");
  ReplaceCharW(folder, u'\\', u'/');
  const std::vector<std::u16string> packs = FindUiPacks(folder, ServerOption(core, u"Zan_Carvester/uipaks/filename"));
  return core.uiFiles().LoadPacks(packs, folder, ServerOption(core, u"Zan_Carvester/uipaks/key"));
}

}  // namespace

StartUpOutcome RunStartUp(ZANKaCore& core, std::u16string_view commandLine) {
  if (std::optional<StartUpOutcome> stop = CheckRuntimeFolder()) return std::move(*stop);
  if (!RecordProgramFolder(core.ProgramFolder())) return StopWithMessage(kSettingsMessage);
  if (EarlierVersionRuns()) return StopWithMessage(kOldVersionMessage);
  if (std::optional<StartUpOutcome> stop = ReceiveLaunchOptions(core, commandLine)) return std::move(*stop);

  StartUpOutcome outcome;
  outcome.pendingOpenFiles = ServerOption(core, u"Zan_Carvester/openfiles");

  if (!LoadUiPacks(core)) return StopWithMessage(kResourcesMessage);

  switch (outcome.instanceLock.TryAcquire(u"Movra_Mutex_Zan_Carvester")) {
    case NamedLock::Result::kAcquired:
      break;
    case NamedLock::Result::kFailed:
      // The lock file cannot be made in the runtime folder: there is no
      // lock to share, and the program runs as it would without the rule.
      DebugPrintW("[INFO]Single instance: {}\n", outcome.instanceLock.LastError());
      break;
    case NamedLock::Result::kBusy:
      if (WStringToBool(ServerOption(core, u"Zan_Carvester/multiprocess"))) break;
      const std::u16string notice = ServerOption(core, u"Zan_Carvester/multiprocess/notice");
      return StopWithMessage(notice.empty() ? std::u16string(kSecondInstanceMessage) : notice);
  }
  outcome.proceed = true;
  return outcome;
}

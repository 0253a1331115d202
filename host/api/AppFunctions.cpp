/*
 * Puts the page's program-level functions into the dispatcher's table under numeric ids: version,
 * quit, page readiness, language id, the reason of the previous call, the page's and the launch
 * options, and the sound preview. Each handler reads its arguments with the script readers and
 * hands the work to the core, or for quit to the window port captured at registration, and then
 * wraps the result as a script value.
 */
#include "host/api/AppFunctions.h"

#include <optional>
#include <string>

#include "common/system/UserLanguage.h"
#include "common/text/Utf.h"
#include "host/api/SoundOptions.h"
#include "host/core/ZANKaCore.h"
#include "host/desktop/WindowPort.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"

namespace {

enum : int32_t {
  kVersion = 100,
  kQuit = 101,
  kClientReady = 102,
  kLcid = 103,
  kLastReason = 104,
  kGetOption = 110,
  kSetOption = 111,
  kSaveOption = 112,
  kServerOption = 113,
  kPlaySound = 400,
  kStopSound = 401,
  kSoundPlaying = 402,
};

constexpr int32_t kProgramVersion = 320;

// An option's value; undefined when there is none.
ScriptValue OptionValue(bool found, std::u16string value) {
  // Undefined, rather than empty text, lets the page tell a missing option from an option set to
  // "".
  return found ? ScriptValue::String(std::move(value)) : ScriptValue::Undefined();
}

ScriptValue GetOption(ScriptCall& call) {
  std::u16string value;
  // ReadAnyText takes a key of any kind as the page writes it, so Int(5) is read as "5".
  const bool found = call.core().GetOption(*ReadAnyText(call.Arg(1)), value);
  return OptionValue(found, std::move(value));
}

ScriptValue ServerOption(ScriptCall& call) {
  std::u16string value;
  const bool found = call.core().GetServerOption(*ReadAnyText(call.Arg(1)), value);
  return OptionValue(found, std::move(value));
}

ScriptValue SetOption(ScriptCall& call) {
  return ScriptValue::Bool(call.core().SetOption(*ReadAnyText(call.Arg(1)), *ReadAnyText(call.Arg(2))));
}

ScriptValue PlaySound(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  // A path that ReadPath refuses answers false without reaching the player.
  if (!path) return ScriptValue::Bool(false);
  // Options come only from a text argument; any other kind, or none at all, gives the defaults.
  const SoundOptions options = ReadSoundOptions(ReadString(call.Arg(2)).value_or(u""));
  return ScriptValue::Bool(call.core().PlaySound(path->c_str(), options.deleteAfter, options.loop));
}

}  // namespace

void RegisterAppFunctions(ScriptFunctionTable& table, const DesktopPorts& ports) {
  table.SetImmediate(kVersion, [](ScriptCall&) { return ScriptValue::Int32(kProgramVersion); });
  table.SetImmediate(kQuit, [window = ports.window](ScriptCall&) {
    // With no window port, or one that has no window, the answer is false and no action is sent.
    if (window == nullptr || !window->HasWindow()) return ScriptValue::Bool(false);
    window->Act(TitleAction::kQuit);
    return ScriptValue::Bool(true);
  });
  table.SetImmediate(kClientReady, [](ScriptCall& call) {
    call.core().SetPageReady();
    return ScriptValue::Bool(true);
  });
  table.SetImmediate(kLcid, [](ScriptCall&) { return ScriptValue::Int32(GetUserDefaultLangID()); });
  // Asking again answers the same.
  table.SetImmediate(kLastReason, [](ScriptCall& call) {
    // Keep makes the previous reason this call's reason as well, so the next call sees the same
    // previous reason.
    CallReasonScope::Keep(call.PreviousReason());
    // The reason is held as UTF-8 and is converted to UTF-16 for the page.
    return ScriptValue::String(Utf8ToWide(call.PreviousReason()));
  });
  table.SetImmediate(kGetOption, GetOption);
  table.SetImmediate(kSetOption, SetOption);
  table.SetImmediate(kSaveOption, [](ScriptCall& call) { return ScriptValue::Bool(call.core().SaveOptions()); });
  table.SetImmediate(kServerOption, ServerOption);
  table.SetImmediate(kPlaySound, PlaySound);
  table.SetImmediate(kStopSound, [](ScriptCall& call) { return ScriptValue::Bool(call.core().StopSound()); });
  table.SetImmediate(kSoundPlaying, [](ScriptCall& call) { return ScriptValue::Bool(call.core().IsSoundPlaying()); });
}

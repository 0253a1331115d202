/*
 * Registers the page's window and dialog functions as immediate calls, each lambda capturing the
 * port it needs from DesktopPorts. The helpers read their arguments first and only then look for
 * the window or dialog port, so arguments are read the same way whether or not a desktop is there.
 * Without a dialog port the dialogs give undefined, while the message box answers its style's
 * default button. Without a window, titleAction does nothing, flashWindow answers false and
 * messageBox gives undefined.
 */
#include "host/api/WindowFunctions.h"

#include <optional>
#include <string>
#include <vector>

#include "common/text/NoCaseCompare.h"
#include "host/desktop/DialogPort.h"
#include "host/desktop/KeyStatePort.h"
#include "host/desktop/MessageBoxStyle.h"
#include "host/desktop/WindowPort.h"
#include "host/script/ScriptArgs.h"

namespace {

// The numbers under which each function is set in the table.
enum : int32_t {
  kTitleAction = 120,
  kFileDialog = 130,
  kFolderDialog = 131,
  kFlashWindow = 132,
  kMessageBox = 133,
  kGetAsyncKeyState = 137,
};

constexpr uint32_t kFolderDialogDefaultFlags = 0x51;  // file-system folders only, an edit box, the new style
constexpr uint32_t kBifNoNewFolderButton = 0x200;
constexpr uint32_t kMessageBoxDefaultStyle = 0x40;    // the information icon
// The limit, in UTF-16 units, on a caption taken from the window's title.
constexpr size_t kMaxCaptionUnits = 260;
constexpr int32_t kKeyDown = -32768;                  // the top bit of the 16-bit answer, sign-extended

// The words titleAction accepts, compared without regard to case, each with the action it asks of
// the window.
constexpr struct {
  const char16_t* word;
  TitleAction action;
} kTitleActions[] = {
    {u"MOVEWINDOW_START", TitleAction::kMoveStart}, {u"MOVEWINDOW_END", TitleAction::kMoveEnd},
    {u"MINIMIZE", TitleAction::kMinimize},          {u"MAXIMIZE", TitleAction::kMaximize},
    {u"RESTORE", TitleAction::kRestore},            {u"CLOSE", TitleAction::kClose},
    {u"LBUTTON_DBLCLICK", TitleAction::kToggleMaximize}, {u"RBUTTON_CLICK", TitleAction::kWindowMenu},
};

// A null port counts as having no window, just like a port without one.
bool HasWindow(WindowPort* window) { return window != nullptr && window->HasWindow(); }

// A missing argument, or one of the wrong kind, becomes empty text rather than failing the call.
std::u16string TextOrEmpty(const ScriptCall& call, size_t position) {
  return ReadString(call.Arg(position)).value_or(u"");
}

std::u16string PathOrEmpty(const ScriptCall& call, size_t position) {
  return ReadPath(call.Arg(position)).value_or(u"");
}

// A flag word: null, undefined and arrays leave the default, any other value
// gives its integer conversion.
uint32_t FlagWord(const ScriptValue* value, uint32_t fallback) {
  // Undefined counts as absent here, unlike the message box style, where an undefined argument is
  // converted to 0.
  if (value == nullptr || value->IsUndefined() || value->IsNull() || value->IsArray()) return fallback;
  return value->ToUint32();
}

ScriptValue StringArray(const std::vector<std::u16string>& texts) {
  std::vector<ScriptValue> elements;
  elements.reserve(texts.size());
  for (const std::u16string& text : texts) elements.push_back(ScriptValue::String(text));
  return ScriptValue::Array(std::move(elements));
}

void TitleActionCall(WindowPort* window, ScriptCall& call) {
  // Any value is read as text, so a list holding one word acts like that word while a list of two
  // does not.
  const std::u16string word = *ReadAnyText(call.Arg(1));
  if (!HasWindow(window)) return;
  // The first matching word is acted on and the search stops; a word with a trailing space matches
  // nothing.
  for (const auto& entry : kTitleActions) {
    if (CompareNoCaseW(word, entry.word) == 0) {
      window->Act(entry.action);
      return;
    }
  }
}

ScriptValue FileDialog(DialogPort* dialogs, ScriptCall& call) {
  // All six arguments are read before the port check; flags default to kOfnExplorer when absent,
  // null or an array.
  const FileDialogRequest request = MakeFileDialogRequest(
      TextOrEmpty(call, 1), PathOrEmpty(call, 2), PathOrEmpty(call, 3), TextOrEmpty(call, 4), TextOrEmpty(call, 5),
      FlagWord(call.Arg(6), kOfnExplorer));
  if (dialogs == nullptr) return {};
  const std::optional<std::vector<std::u16string>> chosen = dialogs->ChooseFiles(request);
  // A cancelled dialog or an empty answer gives undefined; multi-open answers an array even for
  // one file, while other modes answer only the first path.
  if (!chosen || chosen->empty()) return {};
  if (request.mode == FileDialogRequest::Mode::kMultiOpen) return StringArray(*chosen);
  return ScriptValue::String(chosen->front());
}

ScriptValue FolderDialog(DialogPort* dialogs, ScriptCall& call) {
  FolderDialogRequest request;
  request.title = TextOrEmpty(call, 1);
  request.startFolder = PathOrEmpty(call, 2);
  // A new folder is allowed unless kBifNoNewFolderButton is set; the default 0x51 leaves it clear.
  request.allowNewFolder = (FlagWord(call.Arg(3), kFolderDialogDefaultFlags) & kBifNoNewFolderButton) == 0;
  if (dialogs == nullptr) return {};
  std::optional<std::u16string> chosen = dialogs->ChooseFolder(request);
  if (!chosen || chosen->empty()) return {};
  return ScriptValue::String(std::move(*chosen));
}

ScriptValue MessageBox(WindowPort* window, DialogPort* dialogs, ScriptCall& call) {
  std::optional<std::u16string> text = ReadString(call.Arg(1));
  // A text that is no string ends the call with undefined before any window check.
  if (!text) return {};
  MessageBoxRequest request;
  request.text = std::move(*text);
  request.caption = TextOrEmpty(call, 2);
  // Any present argument is converted, so undefined gives 0 and the text "0x21" gives 0x21; only
  // an absent argument gets the information icon.
  request.style = call.Arg(3) != nullptr ? call.Arg(3)->ToUint32() : kMessageBoxDefaultStyle;
  if (!HasWindow(window)) return {};
  if (request.caption.empty()) request.caption = window->Title().substr(0, kMaxCaptionUnits);
  // Without a dialog port the answer is the default button of the requested style.
  if (dialogs == nullptr) return ScriptValue::Int32(ReadMessageBoxStyle(request.style).defaultButton);
  return ScriptValue::Int32(dialogs->ShowMessageBox(request));
}

ScriptValue AsyncKeyState(KeyStatePort* keys, ScriptCall& call) {
  // Only integer kinds are read: strings, null, -0 and fractions give undefined.
  const std::optional<int32_t> code = ReadInt32(call.Arg(1), kArgInt | kArgUInt);
  if (!code) return {};
  // No key port counts as no key being down.
  return ScriptValue::Int32(keys != nullptr && keys->IsKeyDown(*code) ? kKeyDown : 0);
}

}  // namespace

void RegisterWindowFunctions(ScriptFunctionTable& table, const DesktopPorts& ports) {
  // titleAction always answers undefined, whether or not anything was done.
  table.SetImmediate(kTitleAction, [window = ports.window](ScriptCall& call) {
    TitleActionCall(window, call);
    return ScriptValue::Undefined();
  });
  table.SetImmediate(kFileDialog, [dialogs = ports.dialogs](ScriptCall& call) { return FileDialog(dialogs, call); });
  table.SetImmediate(kFolderDialog,
                     [dialogs = ports.dialogs](ScriptCall& call) { return FolderDialog(dialogs, call); });
  table.SetImmediate(kFlashWindow, [window = ports.window](ScriptCall&) {
    // True only when there is a window and Flash reports success.
    return ScriptValue::Bool(HasWindow(window) && window->Flash());
  });
  table.SetImmediate(kMessageBox, [window = ports.window, dialogs = ports.dialogs](ScriptCall& call) {
    return MessageBox(window, dialogs, call);
  });
  table.SetImmediate(kGetAsyncKeyState, [keys = ports.keys](ScriptCall& call) { return AsyncKeyState(keys, call); });
}

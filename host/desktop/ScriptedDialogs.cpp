/*
 * Answers file dialogs, folder dialogs and message boxes from successive lines of a text file.
 * Each request is logged first. NextAnswer then rereads the whole file and hands out the line at
 * used_, so the count of answers taken persists across calls while the file may grow between them.
 */
#include "host/desktop/ScriptedDialogs.h"

#include "common/debug/DebugOutput.h"
#include "common/system/ReadSmallFile.h"
#include "common/text/NumberText.h"
#include "common/text/TextSplit.h"
#include "common/text/Utf.h"
#include "host/desktop/MessageBoxStyle.h"

namespace {

constexpr size_t kMaxAnswersBytes = 1 << 20;

// Filters are logged joined by '|': {u"a", u"b"} gives "a|b", and an empty list gives an empty
// text.
std::u16string Joined(const std::vector<std::u16string>& items) {
  std::u16string text;
  for (const std::u16string& item : items) {
    if (!text.empty()) text += u'|';
    text += item;
  }
  return text;
}

}  // namespace

std::optional<std::u16string> ScriptedDialogs::NextAnswer() {
  std::string content;
  // When ReadSmallFile does not return 0, such as for a missing file, there is no answer and used_
  // stays as it is.
  if (ReadSmallFile(answersFile_, kMaxAnswersBytes, content) != 0) return std::nullopt;
  std::vector<std::u16string> lines;
  SplitString(Utf8ToWide(content), u'\n', lines);
  // Without this, a trailing newline would leave an empty last line that reads as a cancel: "a\n"
  // gives one line, not two.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  // used_ advances only when a line is handed out, so lines appended later are still reached in
  // order.
  if (used_ >= lines.size()) return std::nullopt;
  std::u16string line = std::move(lines[used_++]);
  // Strips the CR of a CRLF ending, so "x\r\n" answers "x".
  if (!line.empty() && line.back() == u'\r') line.pop_back();
  return line;
}

std::optional<std::vector<std::u16string>> ScriptedDialogs::ChooseFiles(const FileDialogRequest& request) {
  DebugPrintW("[INFO]Dialog: files, mode {}, name \"{}\", folder \"{}\", filters \"{}\", suffix \"{}\"\n",
              static_cast<int>(request.mode), request.fileName, request.folder, Joined(request.filters),
              request.defaultSuffix);
  std::optional<std::u16string> answer = NextAnswer();
  // An empty line cancels and still uses up its line.
  if (!answer || answer->empty()) return std::nullopt;
  std::vector<std::u16string> paths;
  SplitString(*answer, u'|', paths);
  return paths;
}

std::optional<std::u16string> ScriptedDialogs::ChooseFolder(const FolderDialogRequest& request) {
  DebugPrintW("[INFO]Dialog: folder, title \"{}\", start \"{}\"\n", request.title, request.startFolder);
  std::optional<std::u16string> answer = NextAnswer();
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

int32_t ScriptedDialogs::ShowMessageBox(const MessageBoxRequest& request) {
  DebugPrintW("[INFO]Dialog: message box \"{}\", caption \"{}\", style {:#x}\n", request.text, request.caption,
              request.style);
  // The default is worked out before reading, so a missing line still answers: 0x124 is Yes No
  // with default index 1, giving No (7).
  const int32_t fallback = ReadMessageBoxStyle(request.style).defaultButton;
  const std::optional<std::u16string> answer = NextAnswer();
  if (!answer) return fallback;
  const int32_t id = WStringToNumber(*answer);
  // An id of 0 takes the style's default instead of being returned as a button.
  return id != 0 ? id : fallback;
}

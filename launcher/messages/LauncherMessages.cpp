/*
 * Builds the messages that carry a runtime value. Each one fills a fixed format, Chinese line
 * first and English second, through MakeFormatStringW. The error-number messages also add the
 * system's text for that number, taken from SystemText.
 */
#include "launcher/messages/LauncherMessages.h"

#include "common/system/SystemInfo.h"
#include "common/text/TextFormat.h"
#include "common/text/TextTrim.h"
#include "common/text/Utf.h"

namespace launcher_messages {

namespace {

// Wraps the out-parameter call so the system's text can be passed inline as a format argument.
std::u16string SystemText(int error) {
  std::u16string text;
  GetSystemErrorText(error, text);
  return text;
}

}  // namespace

std::u16string WithReason(std::u16string_view message, std::string_view reason) {
  std::u16string text(message);
  TrimRightW(text);
  // The message is trimmed first, so the trailing blank of texts like kCannotWriteFile doesn't end
  // up before the break. An empty reason gives the trimmed message alone. Otherwise two CR LF
  // pairs put a blank line before the reason, which is converted from UTF-8.
  return reason.empty() ? text : text + u"\r\n\r\n" + Utf8ToWide(reason);
}

std::u16string FileInUse(std::u16string_view path) {
  return MakeFormatStringW("错误：文件 {} 正在使用中，请关闭其他程序。\r\nError : The file is being used by another process.",
                           path);
}

std::u16string CannotStart(int error) {
  // The same unsigned number fills both the Chinese and the English brackets.
  return MakeFormatStringW("错误：无法启动应用程序。[{}]\r\nError : The program can't start. [{}]\r\n\r\n{}",
                           static_cast<unsigned>(error), static_cast<unsigned>(error), SystemText(error));
}

std::u16string CannotCreateHandOff(int error) {
  return MakeFormatStringW("错误：建立镜像文件失败。[{}]\r\nError : Create map file failed. [{}]\r\n\r\n{}",
                           static_cast<unsigned>(error), static_cast<unsigned>(error), SystemText(error));
}

std::u16string BadServerList(std::u16string_view why) {
  return MakeFormatStringW("错误：更新服务器列表无效。\r\nError : The list of update servers is not usable: {}", why);
}

}  // namespace launcher_messages

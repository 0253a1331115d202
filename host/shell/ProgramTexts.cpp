/*
 * Holds a fixed table of English texts with their Simplified Chinese words, keyed by translation
 * context, and serves it as a Qt translator. ProgramText looks a text up in the program's context
 * through whatever translators are installed. It therefore yields the Chinese only while a
 * ProgramTexts is installed, and the English otherwise.
 */
#include "host/shell/ProgramTexts.h"

#include <QCoreApplication>

#include <cstring>

namespace {

struct Text {
  const char* context;
  const char* english;
  const char* chinese;
};

// Qt's translator for the file dialogs' type column.
constexpr char kFileTypes[] = "QAbstractFileIconProvider";

// An entry matches only on its context and its exact English text, so that text must equal the
// string given to ProgramText byte for byte, including placeholders such as %1 and leading spaces.
constexpr Text kChinese[] = {
    {kProgramTextContext, "Try Again", "重试"},
    {kProgramTextContext, "Continue", "继续"},
    {kProgramTextContext, "Page %1 of %2", "第 %1 页，共 %2 页"},
    {kProgramTextContext, " (closing: waiting for running work to finish)", "（正在关闭：等待进行中的工作结束）"},
    {kProgramTextContext, "The page could not be printed: %1", "无法打印页面：%1"},
    {kProgramTextContext, "no temporary folder: %1", "没有临时文件夹：%1"},
    {kProgramTextContext, "the browser could not lay the page out for printing", "浏览器无法为打印排版页面"},
    {kProgramTextContext, "the laid out page cannot be read", "无法读取排版后的页面"},
    {kProgramTextContext, "cannot print to %1", "无法打印到 %1"},
    {kProgramTextContext, "the pages could not all be printed to %1", "未能将所有页面打印到 %1"},
    {kProgramTextContext, "The page stopped working", "页面已停止工作"},
    {kProgramTextContext,
     "The browser's page process ended unexpectedly (code %1). Work that was running goes on; nothing was lost.",
     "浏览器的页面进程意外结束（代码 %1）。正在进行的工作会继续，没有丢失任何内容。"},
    {kProgramTextContext, "Reload the program's page", "重新载入程序的页面"},
    // Words of Qt's file dialogs that Qt's own Chinese translation lacks.
    {kFileTypes, "Folder", "文件夹"},
    {kFileTypes, "Drive", "驱动器"},
    {kFileTypes, "Unknown", "未知"},
};

}  // namespace

QString ProgramText(const char* english) { return QCoreApplication::translate(kProgramTextContext, english); }

QString ProgramTexts::translate(const char* context, const char* sourceText, const char*, int) const {
  // An empty result counts as "not translated" for Qt, which then asks the next translator or
  // falls back to the source text; that also holds when no entry below matches.
  if (!context || !sourceText) return {};
  for (const Text& text : kChinese) {
    if (std::strcmp(text.context, context) == 0 && std::strcmp(text.english, sourceText) == 0) {
      return QString::fromUtf8(text.chinese);
    }
  }
  return {};
}

/*
 * Builds at most one argument from the trimmed text and passes everything else through to
 * StartDetachedProcess unchanged.
 */
#include "launcher/handoff/StartProcess.h"

#include "common/system/Process.h"
#include "common/text/TextTrim.h"

bool StartProcess(std::u16string_view arguments, const std::u16string& program, int passedFd, int programFd) {
  std::u16string argument(arguments);
  TrimLeftW(argument);
  std::vector<std::u16string> argv;
  if (!argument.empty()) argv.push_back(u" " + argument);
  return StartDetachedProcess(program, argv, nullptr, passedFd, programFd);
}

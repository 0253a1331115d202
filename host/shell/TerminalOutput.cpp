/*
 * Unless debug output is on, installs a Qt message handler that sends non-critical messages to the
 * debug output and passes critical and fatal ones to the handler Qt had before. It also adds a
 * log-level flag to the browser engine's flags in the environment.
 */
#include "host/shell/TerminalOutput.h"

#include <stdlib.h>

#include <QString>
#include <QtGlobal>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"

namespace {

constexpr char kEngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

QtMessageHandler gQtHandler = nullptr;

// Critical and fatal messages go where Qt sends them; the rest is debug
// output.
void ToDebugOutput(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    gQtHandler(type, context, message);
    return;
  }
  DebugPrintW("[QT]{}: {}\n", Utf8ToWide(context.category ? context.category : "default"), message.toStdU16String());
}

}  // namespace

std::string QuietEngineFlags(std::string_view flags) {
  std::string quiet(flags);
  // A flag that already names a level is kept: "--log-level=0" comes back unchanged, "" becomes
  // "--log-level=3", and "--foo" becomes "--foo --log-level=3".
  if (quiet.find("--log-level") != std::string::npos) return quiet;
  if (!quiet.empty()) quiet += ' ';
  return quiet + "--log-level=3";
}

void QuietTerminal() {
  if (DebugOutputEnabled()) return;
  gQtHandler = qInstallMessageHandler(ToDebugOutput);
  const char* flags = ::getenv(kEngineFlags);
  ::setenv(kEngineFlags, QuietEngineFlags(flags ? flags : "").c_str(), 1);
}

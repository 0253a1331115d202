// Zan Carvester, the main program.

#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "common/text/TextFormat.h"
#include "common/text/Utf.h"
#include "host/core/ZANKaCore.h"
#include "host/desktop/ProgramEntry.h"
#include "host/shell/BrowserHost.h"
#include "host/shell/ClientPage.h"
#include "host/shell/ClientSchemeHandler.h"
#include "host/shell/DialogProbe.h"
#include "host/shell/DisplayCheck.h"
#include "host/shell/MainWindow.h"
#include "host/shell/PageBridge.h"
#include "host/shell/PagePrinter.h"
#include "host/shell/ProgramIcon.h"
#include "host/shell/ProgramLanguage.h"
#include "host/shell/QtDialogs.h"
#include "host/shell/QtKeyState.h"
#include "host/shell/QtMessagePresenter.h"
#include "host/shell/QtWindowPort.h"
#include "host/shell/QuitSignals.h"
#include "host/shell/SoundPlayer.h"
#include "host/shell/StartUp.h"
#include "host/shell/TaskbarProgress.h"
#include "host/shell/TerminalOutput.h"

namespace {

// The command line as one text: the arguments joined by ',', the item
// separator, so each argument is an item ("pin:<id>").
std::u16string CommandLine(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += u',';
    line += Utf8ToWide(argv[i]);
  }
  return line;
}

// The browser's sandbox cannot run for root: there it is left out, as the
// browser would otherwise refuse to start.
void PrepareBrowserEnvironment() {
  if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::u16string commandLine = CommandLine(argc, argv);
  std::string why;
  if (!DisplayAvailable(why)) {
    std::fputs(fmt::format(kNoDisplayMessage, why).c_str(), stderr);
    std::fputc('\n', stderr);
    return 1;
  }
  PrepareBrowserEnvironment();
  QuietTerminal();
  // The scheme must be known before the application exists.
  RegisterClientScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zan Carvester"));
  QApplication::setDesktopFileName(QStringLiteral("zan_carvester"));
  if (IsInteractiveSession()) SetMessagePresenter(PresentMessageBox);
  // Qt's dialogs and the program's own words speak the page's language.
  ProgramLanguage language;
  InstallDialogProbe();

  // The port to the page outlives the core, whose workers use it until the
  // core has stopped them.
  QtPagePort pagePort;
  ZANKaCoreSettings settings;
  settings.sound = std::make_unique<SoundPlayer>();
  ZANKaCore core(std::move(settings));

  StartUpOutcome start = RunStartUp(core, commandLine);
  if (!start.proceed) return start.exitCode;
  core.HoldInstanceLock(std::move(start.instanceLock));

  // The window's icon, and the desktop entry by which the desktop knows the
  // program (its taskbar progress is addressed to it).
  QApplication::setWindowIcon(ProgramIcon());
  if (!EnsureProgramEntry(QApplication::applicationName().toStdString(),
                          [] { return ProgramIconPng(256).toStdString(); }, &why)) {
    DebugPrintW("[INFO]No desktop entry for the program: {}\n", Utf8ToWide(why));
  }

  TaskbarProgress taskbar;
  // The desktop of the page's window and dialog functions outlives the
  // browser host; the window port follows the main window once it exists.
  QtWindowPort windowPort;
  QtKeyState keys;
  const std::unique_ptr<DialogPort> dialogs = MakeProgramDialogs(windowPort);
  BrowserHost browser(core, pagePort, taskbar, {&windowPort, dialogs.get(), &keys});
  browser.bridge().SetPendingOpenFiles(std::move(start.pendingOpenFiles));
  QObject::connect(&browser.bridge(), &PageBridge::PageLooksChanged, &app,
                   [&language](const QString& tag, const QColor&) { language.Use(tag); });
  MainWindow window(core, browser);
  windowPort.SetWindow(&window);
  PagePrinter printer(*browser.page(), [&](QPrinter& chosen) { return ChoosePrinter(chosen, *dialogs, &window); });
  CloseOnQuitSignals(&window, [&window] { window.CloseWithoutAsking(); });
  window.show();
  browser.LoadStartPage();
  const int result = app.exec();
  DebugPrintW("[INFO]Event loop ended ({})\n", result);
  SetMessagePresenter({});
  return result;
}

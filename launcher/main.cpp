// The launcher: fetches its manifest, brings itself and the program's files
// up to date, and starts the main program with the manifest.

#include <QApplication>
#include <cstdlib>
#include <string>

#include "common/notify/Notifier.h"
#include "common/path/PathSplit.h"
#include "common/system/AppPath.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"
#include "launcher/startup/RunLauncher.h"
#include "launcher/window/QtLauncherUi.h"
#include "launcher/window/QtMessagePresenter.h"

int main(int argc, char** argv) {
  // The command line as one text, taken before Qt picks out its own options.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

  // Without a display the window is drawn where nobody sees it, and the
  // messages go to stderr.
  const bool interactive = IsInteractiveSession();
  if (!interactive && std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (interactive) InstallQtMessagePresenter();

  LauncherContext context;
  context.commandLine = Utf8ToWide(commandLine);
  context.launcherPath = GetAppFilePath();
  std::u16string folder = context.launcherPath;
  QtLauncherUi ui(GetPathFolder(folder) + u"Zan_Carvester.ico");
  context.ui = &ui;
  context.folderWritable = [](std::u16string_view path) { return IsFolderWritable(path); };
  context.busyWait = BusyWaitFromEnvironment(context.busyWait);
  return RunLauncher(context);
}

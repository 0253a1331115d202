#include "launcher/window/TaskbarProgress.h"

#include "common/qt/LauncherEntry.h"

TaskbarProgress::TaskbarProgress(QObject* parent) : QObject(parent) {}

QString TaskbarProgress::ApplicationUri() { return QStringLiteral("application://zan-carvester-launcher.desktop"); }

void TaskbarProgress::Send(bool visible, double progress) {
  SendLauncherEntryUpdate(QStringLiteral("/com/movra/Launcher"), ApplicationUri(), visible, progress);
}

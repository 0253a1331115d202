#include "host/shell/TaskbarProgress.h"

#include <QDBusConnection>

#include <algorithm>

#include "common/qt/LauncherEntry.h"

TaskbarProgress::TaskbarProgress() : connected_(QDBusConnection::sessionBus().isConnected()) {}

void TaskbarProgress::Post(bool isState, int value) {
  bool visible = visible_;
  double progress = progress_;
  if (isState) {
    visible = value != 0;
  } else {
    visible = true;
    progress = std::clamp(value, 0, 100) / 100.0;
  }
  if (sent_ && visible == visible_ && progress == progress_) return;
  visible_ = visible;
  progress_ = progress;
  Send();
}

void TaskbarProgress::Send() {
  if (!connected_) return;
  sent_ = SendLauncherEntryUpdate(QStringLiteral("/com/canonical/unity/launcherentry/zan_carvester"),
                                  QStringLiteral("application://zan_carvester.desktop"), visible_, progress_);
}

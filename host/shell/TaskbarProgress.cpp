/*
 * Turns each post into a pair of shown-or-not and position, keeps the last pair, and calls Send
 * only when the pair differs or no signal has gone out yet. Send builds the LauncherEntry Update
 * signal for the program's desktop entry and records whether the bus accepted it.
 */
#include "host/shell/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

#include "host/desktop/ProgramEntry.h"

// The bus is checked only here: without a connected session bus, Send returns before it builds any
// signal.
TaskbarProgress::TaskbarProgress() : connected_(QDBusConnection::sessionBus().isConnected()) {}

void TaskbarProgress::Post(bool isState, int value) {
  bool visible = visible_;
  double progress = progress_;
  if (isState) {
    visible = value != 0;
  } else {
    visible = true;
    // A position of 37 becomes 0.37; -5 and 250 are clamped to 0 and 1.
    progress = std::clamp(value, 0, 100) / 100.0;
  }
  // When sent_ is false, because nothing has gone out yet or the last send failed, even an
  // unchanged pair is sent.
  if (sent_ && visible == visible_ && progress == progress_) return;
  visible_ = visible;
  progress_ = progress;
  Send();
}

void TaskbarProgress::Send() {
  if (!connected_) return;
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/zan_carvester"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), progress_);
  properties.insert(QStringLiteral("progress-visible"), visible_);
  signal << QStringLiteral("application://") + QString::fromUtf8(kProgramDesktopId.data(), kProgramDesktopId.size())
         << properties;
  sent_ = QDBusConnection::sessionBus().send(signal);
}

/*
 * Reports the launcher's progress by broadcasting the LauncherEntry Update signal on the session
 * bus. Each setter sends one signal that carries the desktop entry and a visibility flag, plus the
 * progress as a fraction from 0 to 1.
 */
#include "launcher/window/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

TaskbarProgress::TaskbarProgress(QObject* parent) : QObject(parent) {}

QString TaskbarProgress::ApplicationUri() { return QStringLiteral("application://zan-carvester-launcher.desktop"); }

void TaskbarProgress::Send(bool visible, double progress) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the call returns without sending, and no error is reported.
  if (!bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/movra/Launcher"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), visible);
  properties.insert(QStringLiteral("progress"), progress);
  // The desktop entry's URI comes first and the property map second, so a listener can tell which
  // entry the map updates.
  signal << ApplicationUri() << properties;
  bus.send(signal);
}

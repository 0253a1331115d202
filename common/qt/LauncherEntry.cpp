/*
 * Builds one LauncherEntry "Update" signal on the session bus, packs the progress and visibility
 * into a named property map, and returns what send reports.
 */
#include "common/qt/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

bool SendLauncherEntryUpdate(const QString& objectPath, const QString& applicationUri, bool visible,
                             double progress) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage signal =
      QDBusMessage::createSignal(objectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), progress);
  properties.insert(QStringLiteral("progress-visible"), visible);
  // The URI string goes first and the property map second, matching the signal's two arguments in
  // that order.
  signal << applicationUri << properties;
  return bus.send(signal);
}

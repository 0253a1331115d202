#include "host/shell/TaskbarProgress.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <csignal>
#include <sstream>
#include <utility>
#include <vector>

#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "host/shell/TestApplication.h"

namespace {

// A session bus of the test's own, its address in DBUS_SESSION_BUS_ADDRESS
// while it lives.
class PrivateBus {
 public:
  PrivateBus() {
    std::istringstream printed(
        testing_support::RunCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1").text);
    std::getline(printed, address_);
    printed >> pid_;
    env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  }
  ~PrivateBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
  std::optional<ScopedEnv> env_;
};

}  // namespace

// What the desktop receives: one LauncherEntry signal each time what it
// shows changes, and none for a post that changes nothing.
class LauncherEntryLog : public QObject {
  Q_OBJECT

 public:
  std::vector<std::pair<bool, double>> shown;

 public slots:
  void Update(const QString& app, const QVariantMap& properties) {
    EXPECT_EQ(app, QStringLiteral("application://zan_carvester.desktop"));
    shown.emplace_back(properties.value(QStringLiteral("progress-visible")).toBool(),
                       properties.value(QStringLiteral("progress")).toDouble());
  }
};

TEST(TaskbarProgressTest, SignalsOnlyWhatChangesOnTheLauncherEntry) {
  TestApplication();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  QDBusConnection listener = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "listener");
  ASSERT_TRUE(listener.isConnected());
  LauncherEntryLog log;
  ASSERT_TRUE(listener.connect(QString(), QStringLiteral("/com/canonical/unity/launcherentry/zan_carvester"),
                               QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), &log,
                               SLOT(Update(QString, QVariantMap))));

  TaskbarProgress taskbar;
  taskbar.Post(true, 2);    // shown at 0
  taskbar.Post(false, 0);   // the same
  taskbar.Post(false, 37);  // 37 of 100
  taskbar.Post(false, 37);
  taskbar.Post(true, 1);    // still shown at 37
  taskbar.Post(true, 0);    // hidden
  taskbar.Post(true, 0);
  taskbar.Post(false, 99);  // last: every signal before it has arrived with it
  const std::vector<std::pair<bool, double>> expected = {{true, 0}, {true, 0.37}, {false, 0.37}, {true, 0.99}};
  QDeadlineTimer deadline(30000);
  while (log.shown.size() < expected.size() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_EQ(log.shown, expected);
  QDBusConnection::disconnectFromBus("listener");
}

#include "TaskbarProgress_test.moc"

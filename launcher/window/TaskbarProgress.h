#pragma once

#include <QObject>
#include <QString>

// The launcher's progress on the desktop's task bar or dock, where the
// desktop listens for it: the LauncherEntry signal on the session bus. Without
// a session bus nothing happens.
class TaskbarProgress final : public QObject {
  Q_OBJECT

 public:
  explicit TaskbarProgress(QObject* parent = nullptr);

  // The desktop entry the progress belongs to.
  static QString ApplicationUri();

  // A bar without a position, shown here as no bar (the signal has none).
  void SetIndeterminate() { Send(false, 0); }
  void SetValue(int percent) { Send(true, percent / 100.0); }
  void SetNoProgress() { Send(false, 0); }

 private:
  void Send(bool visible, double progress);
};

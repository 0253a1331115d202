#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class TaskbarProgress;

// The launcher's small window: a status line above a progress bar, 500 x 120,
// centred on the primary screen, not resizable. Its progress is mirrored on
// the taskbar where the desktop offers that. Closing it calls the close
// handler (which stops the download) and lets it go.
class LauncherWindow final : public QWidget {
  Q_OBJECT

 public:
  // title: empty for "Movra.Launcher". iconFile: the icon beside the
  // launcher; when it cannot be read a built-in one is drawn.
  LauncherWindow(const std::u16string& title, const std::u16string& iconFile);
  ~LauncherWindow() override;

  void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  // The progress operations of the update.
  void ShowWaiting();
  void ShowProgress(const QString& text, int percent);
  void ShowFinished();

  QString StatusText() const { return status_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetStatus(const QString& text);

  QLabel* statusLine_;
  QProgressBar* bar_;
  TaskbarProgress* taskbar_;
  QString status_;
  bool noDataYet_ = true;
  std::function<void()> closeHandler_;
};

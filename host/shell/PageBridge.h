#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/desktop/DesktopPorts.h"
#include "host/script/BridgePrelude.h"
#include "host/script/PagePort.h"
#include "host/script/ScriptDispatcher.h"

class PageBridge;
class TaskbarProgress;
class ZANKaCore;

// The core's way to the page (PagePort), usable from every thread. It hands
// each request to the PageBridge on the GUI thread; while no bridge is
// attached (before the page exists, after it has gone) calls answer
// PageGone at once and the rest is dropped.
//
// It must outlive every worker of the core, so it is made before the core
// and destroyed after it.
class QtPagePort final : public PagePort {
 public:
  // Called on the GUI thread by the bridge itself.
  void Attach(PageBridge* bridge);
  void Detach();

  void PostCall(const PageCallTarget& target, std::vector<ScriptValue> args, Answered answered) override;
  void ReleaseFunction(uint64_t id) override;
  void PostTaskbarProgress(bool isState, int32_t value) override;

 private:
  std::mutex lock_;
  PageBridge* bridge_ = nullptr;
};

// The program's side of the script bridge, on the GUI thread: answers the
// page's native calls (the prompts the prelude sends) through the
// dispatcher, runs the core's calls of page functions in the page, and hands
// the files to open to the page once it is ready.
class PageBridge final : public QObject {
  Q_OBJECT

 public:
  // desktop: what the window and dialog functions reach; it outlives the bridge.
  PageBridge(ZANKaCore& core, QtPagePort& port, TaskbarProgress& taskbar, BridgeNames names,
             const DesktopPorts& desktop = {});
  ~PageBridge() override;

  const BridgeNames& names() const { return names_; }
  PagePort& port() const { return port_; }
  // The page the bridge serves; calls of page functions go nowhere without one.
  void SetPage(QWebEnginePage* page) { page_ = page; }

  // Files the launch asked to open: handed to "_APPCALLBACK_OPENFILES" once
  // the page has called "clientReady", exactly once.
  void SetPendingOpenFiles(std::u16string files) { pendingOpenFiles_ = std::move(files); }

  // Whether a prompt of the page is a native call.
  bool IsBridgeCall(const QString& message) const { return message == marker_; }
  // Whether a prompt of the page tells its looks (BridgePrelude.h).
  bool IsLooksReport(const QString& message) const { return message == looksMarker_; }
  // Takes the looks that the page at origin reports (the report's JSON):
  // PageLooksChanged when the program's own page tells them; anything else
  // is ignored.
  void TakeLooks(const QUrl& origin, const QString& report);
  // The answer to a native call of the page at origin (the call's JSON): the
  // answer's JSON, or nothing (the prompt is cancelled, and the page's call
  // gives undefined) when the caller's origin or the window's top page is
  // not the program's own.
  std::optional<QString> AnswerCall(const QUrl& origin, const QString& request);

  // The page's process has ended (it crashed, or was killed): every call of
  // a page function that waits for its answer gets PageGone now, since none
  // will come, and so does every call from now on until a page of the
  // program's own makes a native call again (one was loaded anew).
  void PageProcessEnded();

  // For QtPagePort, on the GUI thread.
  void RunCall(const PageCallTarget& target, const std::vector<ScriptValue>& args, const PagePort::Answered& answered);
  void RunRelease(uint64_t id);
  void RunTaskbarProgress(bool isState, int32_t value);

 signals:
  // The page's language tag and background colour (invalid when it has
  // none that covers anything), as its last report gave them.
  void PageLooksChanged(const QString& language, const QColor& background);

 private:
  class WaitingCall;

  // The page when it shows one of the program's own pages, in a process
  // that runs.
  QWebEnginePage* OwnPage() const;
  void HandOverPendingFiles();

  ZANKaCore& core_;
  QtPagePort& port_;
  TaskbarProgress& taskbar_;
  BridgeNames names_;
  QString marker_;
  QString looksMarker_;
  ScriptDispatcher dispatcher_;
  QPointer<QWebEnginePage> page_;
  std::u16string pendingOpenFiles_;
  bool processEnded_ = false;
  // The calls of page functions whose answers have not come yet.
  std::vector<std::weak_ptr<WaitingCall>> waiting_;
};

#pragma once

#include <QApplication>
#include <QThread>

#include <utility>

// Runs work on the application's GUI thread and gives back its result. Called
// on the GUI thread, it runs work at once; called on another thread, it queues
// work to the GUI thread and waits for it (so the GUI thread must not be
// waiting for the caller). Without a QApplication, work does not run and the
// result is fallback.
template <typename Result, typename Work>
Result RunOnGuiThread(Work&& work, Result fallback) {
  QApplication* app = qApp;
  if (app == nullptr) return fallback;
  if (QThread::currentThread() == app->thread()) return std::forward<Work>(work)();
  Result result = std::move(fallback);
  QMetaObject::invokeMethod(
      app, [&result, &work] { result = work(); }, Qt::BlockingQueuedConnection);
  return result;
}

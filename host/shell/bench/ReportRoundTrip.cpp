/*
 * Times, for each report, two round trips from one worker thread to the same page function:
 * through ReportChannel, and through a runJavaScript queued to the GUI thread.
 * MeasureReportRoundTrips builds an offscreen application and a core with the UI packs loaded, and
 * starts the worker once the report page has loaded. A two-minute timer reports an error if the
 * worker never starts.
 */
#include "host/shell/bench/ReportRoundTrip.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/text/Utf.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ReportChannel.h"
#include "host/shell/BrowserHost.h"
#include "host/shell/ClientPage.h"
#include "host/shell/ClientSchemeHandler.h"
#include "host/shell/PageBridge.h"
#include "host/shell/TaskbarProgress.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One report's values, as an extraction of entry `done` of `total` gives them.
VRO_CALLBACK_PARAM Record(int done, int total) {
  VRO_CALLBACK_PARAM record;
  record.operation = kVroOpExtractSubFiles;
  // Entry 7 of 100 gives "data/folder07/entry_7.bin" and the target
  // "/tmp/out/data/folder07/entry_7.bin".
  record.subject = u"data/folder07/entry_" + Utf8ToWide(std::to_string(done)) + u".bin";
  record.target = u"/tmp/out/" + record.subject;
  record.done = static_cast<uint32_t>(done);
  record.total = static_cast<uint32_t>(total);
  return record;
}

// The peer's script: the page function called with the record's values.
QString BareScript(const VRO_CALLBACK_PARAM& record) {
  // Values go in as JavaScript literals, strings in single quotes and numbers bare, in the same
  // order the page function takes them.
  return QStringLiteral("benchReport('%1', %2, '%3', %4, '%5', %6, %7)")
      .arg(QString::fromStdU16String(record.operation))
      .arg(record.status)
      .arg(QString::fromStdU16String(record.subject))
      .arg(record.index)
      .arg(QString::fromStdU16String(record.target))
      .arg(record.done)
      .arg(record.total);
}

// Runs script in page on the GUI thread and waits for its result.
bool RunBare(QWebEnginePage* page, const QString& script) {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false, integer = false;
  // runJavaScript is called on the page's own thread through the queued call, while this thread
  // blocks until the callback reports.
  QMetaObject::invokeMethod(
      page,
      [&] {
        page->runJavaScript(script, 0, [&](const QVariant& result) {
          std::lock_guard hold(lock);
          // Only an integer result counts as an answer; any other type, an invalid QVariant
          // included, gives false.
          integer = result.typeId() == QMetaType::Int;
          done = true;
          answered.notify_all();
        });
      },
      Qt::QueuedConnection);
  // The locals captured by reference stay alive, because this wait returns only after the callback
  // has set done.
  std::unique_lock hold(lock);
  answered.wait(hold, [&] { return done; });
  return integer;
}

}  // namespace

ReportTimes MeasureReportRoundTrips(const std::filesystem::path& programFolder, int count) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  ::setenv("ZAN_NONINTERACTIVE", "1", 1);
  RegisterClientScheme();
  int argc = 1;
  char name[] = "Startup_benchmark";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  QtPagePort port;
  ZANKaCoreSettings settings;
  // A trailing "/" is added because the pack folder option is later joined to ProgramFolder() by
  // plain concatenation.
  settings.programFolder = Utf8ToWide(programFolder.string() + "/");
  ZANKaCore core(std::move(settings));
  std::u16string packFolder, packPattern, packKey;
  core.GetServerOption(u"Zan_Carvester/uipaks/folder", packFolder);
  core.GetServerOption(u"Zan_Carvester/uipaks/filename", packPattern);
  core.GetServerOption(u"Zan_Carvester/uipaks/key", packKey);
  packFolder = core.ProgramFolder() + packFolder;
  core.uiFiles().LoadPacks(FindUiPacks(packFolder, packPattern), packFolder, packKey);
  TaskbarProgress taskbar;
  BrowserHost browser(core, port, taskbar);
  QWebEnginePage* page = browser.page();

  ReportTimes times;
  std::thread worker;
  QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool loaded) {
    // loadFinished can fire more than once; the worker starts only on the first successful load.
    if (!loaded || worker.joinable()) return;
    worker = std::thread([&] {
      ReportChannel channel(port, PageCallTarget(std::u16string(u"benchReport")), core.workers());
      // Checking times.error before each report stops the run at the first unanswered one.
      for (int i = 1; i <= count && times.error.empty(); ++i) {
        VRO_CALLBACK_PARAM record = Record(i, count);
        Clock::time_point start = Clock::now();
        // Report waits for the page's answer and leaves it in record.answer; only 1 counts as
        // answered below.
        channel.Report(record);
        times.bridge.push_back(MicrosecondsSince(start));
        const QString script = BareScript(record);
        start = Clock::now();
        const bool bareAnswered = RunBare(page, script);
        times.bare.push_back(MicrosecondsSince(start));
        if (record.answer != 1 || !bareAnswered) times.error = "the page did not answer a report";
      }
      // Quit is queued to the application's thread rather than called from the worker.
      QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
  });
  QTimer::singleShot(std::chrono::seconds(120), &app, [&] {
    // Once the worker has started, the timer does nothing, so a slow run can go past two minutes.
    if (worker.joinable()) return;
    times.error = "the report page did not load";
    app.quit();
  });
  page->load(QUrl(QStringLiteral("client://zan_carvester/ui/reports.htm")));
  app.exec();
  // Quit may run before the worker thread has returned, so it is joined here.
  if (worker.joinable()) worker.join();
  return times;
}

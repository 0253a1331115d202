#include "host/shell/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QWebEngineView>

#include "common/debug/DebugOutput.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ReportChannel.h"
#include "host/shell/BrowserHost.h"
#include "host/shell/ClientPage.h"
#include "host/shell/PageBridge.h"
#include "host/shell/ProgramTexts.h"
#include "host/shell/ResizeBorder.h"

namespace {

const QString kTitle = QStringLiteral("Zan Carvester");

bool HasLocalFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

// A drag over the window is taken when it carries files, and refused
// otherwise.
void AcceptFiles(QDragMoveEvent* event) {
  if (HasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

}  // namespace

MainWindow::MainWindow(ZANKaCore& core, BrowserHost& browser)
    : core_(core), browser_(browser), view_(new QWebEngineView(this)) {
  // The page draws the title bar and its buttons; the system's would be a
  // second one above it.
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowTitle(kTitle);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
  view_->setPage(browser.page());
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  // Files dropped anywhere on the window reach the page through
  // "_APPCALLBACK_OPENFILES", never as a navigation or a drop into the page;
  // drags that begin in the page are the page's.
  setAcceptDrops(true);
  view_->installEventFilter(this);
  auto* border = new ResizeBorder(view_, this);
  setCentralWidget(border);
  // The band around the page takes the page's look as the page changes it.
  connect(&browser.bridge(), &PageBridge::PageLooksChanged, border,
          [border](const QString&, const QColor& background) { border->SetBackground(background); });
  connect(browser.page(), &QWebEnginePage::titleChanged, this,
          [this](const QString& title) { setWindowTitle(title.isEmpty() ? kTitle : title); });
  // Script may not close the window: its request is ignored.
  connect(browser.page(), &QWebEnginePage::windowCloseRequested, this,
          [] { DebugPrintW("[INFO]The page asked to close the window; ignored\n"); });
}

MainWindow::~MainWindow() {
  if (waiter_.joinable()) waiter_.join();
}

void MainWindow::CloseWithoutAsking() {
  withoutAsking_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (readyToClose_) {
    event->accept();
    return;
  }
  event->ignore();
  if (closing_) return;
  if (withoutAsking_ || !core_.IsPageReady()) {
    StartClosing();
    return;
  }
  if (!askingPage_) AskPage();
}

void MainWindow::AskPage() {
  askingPage_ = true;
  DebugPrintW("[INFO]Closing: asking the page\n");
  // The answer may come on any thread; it is handled on the window's.
  QPointer<MainWindow> self(this);
  browser_.bridge().port().PostCall(
      PageCallTarget(std::u16string(kClosingCallback)), {}, [self](PageAnswer answer) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer] {
              if (self) self->PageAnswered(answer.value, answer.kind == PageAnswer::Integer);
            },
            Qt::QueuedConnection);
      });
}

void MainWindow::PageAnswered(int32_t answer, bool integer) {
  askingPage_ = false;
  if (closing_) return;
  if (integer && answer == 0) {
    DebugPrintW("[INFO]Closing: the page keeps the window open\n");
    return;
  }
  StartClosing();
}

void MainWindow::StartClosing() {
  closing_ = true;
  // No worker starts from here on, so the wait below has an end whatever the
  // page does meanwhile.
  core_.workers().BeginClosing();
  DebugPrintW("[INFO]Closing: waiting for the workers\n");
  setWindowTitle(windowTitle() + ProgramText(" (closing: waiting for running work to finish)"));
  waiter_ = std::thread([this] {
    core_.workers().WaitAll();
    QMetaObject::invokeMethod(this, [this] { FinishClosing(); }, Qt::QueuedConnection);
  });
}

void MainWindow::FinishClosing() {
  core_.archives().CloseAllArchives();
  DebugPrintW("[INFO]Closing: workers ended, archives closed\n");
  readyToClose_ = true;
  close();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { AcceptFiles(event); }

void MainWindow::dropEvent(QDropEvent* event) {
  if (!HasLocalFiles(event->mimeData())) return;
  event->acceptProposedAction();
  if (!core_.IsPageReady()) return;
  std::u16string names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    if (!names.empty()) names += u'\n';
    names += url.toLocalFile().toStdU16String();
  }
  PostOpenFiles(browser_.bridge().port(), std::move(names));
}

// A drag that comes from another program is the window's (the page never
// takes files, nor anything else from outside); a drag that began in the
// page has a source in this program and goes on to the page.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ChildAdded && watched == view_) {
    // The view draws the page in a child widget it makes later on.
    static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
  }
  const bool drag = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
  if (!drag || static_cast<QDropEvent*>(event)->source()) return QMainWindow::eventFilter(watched, event);
  if (type == QEvent::Drop) {
    dropEvent(static_cast<QDropEvent*>(event));
  } else {
    AcceptFiles(static_cast<QDragMoveEvent*>(event));
  }
  return true;
}

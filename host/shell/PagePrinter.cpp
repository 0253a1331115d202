/*
 * Prints the web page: the browser lays it out as a PDF in a temporary folder, then a worker
 * thread renders each PDF page as a picture onto the chosen printer, with the title, URL and page
 * number drawn in widened margins. Print shows the dialog and starts the PDF. The
 * pdfPrintingFinished handler calls Draw, which starts the drawing thread. Finished is queued back
 * to this object's thread, clears busy_ and reports the outcome. The shared Job keeps the printer,
 * the temporary folder and its PDF alive until both the handler and the thread are done with them.
 */
#include "host/shell/PagePrinter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <algorithm>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "host/shell/ProgramTexts.h"

namespace {

// These are the smallest margins in millimetres that LayoutWithRoom allows; kHeaderRoomMm is used
// for both the top and the bottom.
constexpr double kHeaderRoomMm = 12;
constexpr double kSideRoomMm = 10;
// This caps the rendering resolution. On a 1200 dpi printer the scale below is 300 / 1200 = 0.25,
// so each picture is a quarter of the device size in each direction.
constexpr int kMaxDotsPerInch = 300;
constexpr double kHeaderPoints = 8;

// The printer's layout with room for the header and footer.
QPageLayout LayoutWithRoom(const QPageLayout& layout) {
  QPageLayout wide = layout;
  wide.setUnits(QPageLayout::Millimeter);
  const QMarginsF m = wide.margins();
  wide.setMinimumMargins(QMarginsF());
  // Margins only ever grow here. A 5 mm top margin becomes 12 mm, while a 20 mm top margin stays
  // 20 mm.
  wide.setMargins(QMarginsF(std::max(m.left(), kSideRoomMm), std::max(m.top(), kHeaderRoomMm),
                            std::max(m.right(), kSideRoomMm), std::max(m.bottom(), kHeaderRoomMm)));
  return wide;
}

// The title at the top left and the URL at the top right, each given at
// most its half of the line (the URL ends with an ellipsis when longer);
// "Page N of M" at the bottom centre.
void DrawHeaderAndFooter(QPainter& painter, const QRectF& paper, const QMarginsF& margins, const QString& title,
                         const QString& url, int page, int pages) {
  QFont font = painter.font();
  font.setPointSizeF(kHeaderPoints);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetricsF metrics(font);
  const QRectF top(paper.left() + margins.left(), paper.top(), paper.width() - margins.left() - margins.right(),
                   margins.top());
  const QRectF bottom(top.left(), paper.bottom() - margins.bottom(), top.width(), margins.bottom());
  // Each side gets half the width less one average character, so a long title and a long URL still
  // leave a gap between them.
  const double half = top.width() / 2 - metrics.averageCharWidth();
  painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(title, Qt::ElideRight, half));
  painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(url, Qt::ElideMiddle, half));
  painter.drawText(bottom, Qt::AlignHCenter | Qt::AlignVCenter, ProgramText("Page %1 of %2").arg(page).arg(pages));
}

}  // namespace

struct PagePrinter::Job {
  std::unique_ptr<QPrinter> printer;
  QTemporaryDir folder;
  QString pdf;
  QString title;
  QString url;
};

PagePrinter::PagePrinter(QWebEnginePage& page, ChoosePrinter choose, QObject* parent)
    : QObject(parent), page_(&page), choose_(std::move(choose)) {
  connect(&page, &QWebEnginePage::printRequested, this, &PagePrinter::Print);
}

PagePrinter::~PagePrinter() {
  if (drawer_.joinable()) drawer_.join();
}

void PagePrinter::Print() {
  if (busy_ || !page_) {
    DebugPrintW("[INFO]Print request ignored: a print is still being made\n");
    return;
  }
  // Busy from the dialog on: the page runs on while the dialog is open, and
  // a further request then must not open a second dialog over the first.
  busy_ = true;
  auto job = std::make_shared<Job>();
  job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  job->title = page_->title();
  job->url = page_->url().toString();
  job->printer->setDocName(job->title);
  // page_ is checked again because the page can be destroyed while the dialog is shown, and the
  // QPointer then reads null.
  if (!choose_(*job->printer) || !page_) {
    busy_ = false;
    DebugPrintW("[INFO]Print cancelled\n");
    return;
  }
  // This failure goes through Finished so that busy_ is cleared and the user is told.
  if (!job->folder.isValid()) {
    Finished(false, ProgramText("no temporary folder: %1").arg(job->folder.errorString()));
    return;
  }
  job->printer->setPageLayout(LayoutWithRoom(job->printer->pageLayout()));
  job->pdf = job->folder.filePath(QStringLiteral("page.pdf"));
  // One answer per request: the connection goes with the first.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(page_, &QWebEnginePage::pdfPrintingFinished, this,
                        [this, job, connection](const QString& file, bool ok) {
                          // The signal is emitted for every PDF the page prints. Only this job's
                          // file is taken, and disconnecting on it makes Draw run once per job.
                          if (file != job->pdf) return;
                          disconnect(*connection);
                          Draw(job, ok);
                        });
  // The widened layout goes to the browser, so the PDF pages leave room for the header and footer.
  page_->printToPdf(job->pdf, job->printer->pageLayout());
}

void PagePrinter::Draw(std::shared_ptr<Job> job, bool laidOut) {
  if (!laidOut) {
    Finished(false, ProgramText("the browser could not lay the page out for printing"));
    return;
  }
  // An earlier drawing thread may still be returning after it queued its Finished. It is joined
  // first, because assigning to a joinable std::thread terminates the program.
  if (drawer_.joinable()) drawer_.join();
  drawer_ = std::thread([this, job] {
    QPdfDocument document;
    if (document.load(job->pdf) != QPdfDocument::Error::None || document.pageCount() < 1) {
      QMetaObject::invokeMethod(this, [this] { Finished(false, ProgramText("the laid out page cannot be read")); });
      return;
    }
    QPrinter& printer = *job->printer;
    const QMarginsF margins = printer.pageLayout().marginsPixels(printer.resolution());
    // Full-page mode is set after the margins are read. The page picture then covers the whole
    // paper, and the header and footer rectangles fall in the margin bands.
    printer.setFullPage(true);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double scale = std::min(1.0, double(kMaxDotsPerInch) / printer.resolution());
    const QSize picture = (paper.size() * scale).toSize();
    const int pages = document.pageCount();
    const QPageRanges ranges = printer.pageRanges();
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter painter;
    if (!painter.begin(&printer)) {
      QMetaObject::invokeMethod(this, [this, target] { Finished(false, ProgramText("cannot print to %1").arg(target)); });
      return;
    }
    bool ok = true;
    int printed = 0;
    for (int page = 1; ok && page <= pages; ++page) {
      // An empty range means every page. The ranges count from 1, and render counts from 0, hence
      // page - 1.
      if (!ranges.isEmpty() && !ranges.contains(page)) continue;
      // newPage is called only between printed pages. With a range of 3–4 out of 10, page 3 needs
      // no newPage and page 4 gets one; printed ends at 2, and the footers read "Page 3 of 10" and
      // "Page 4 of 10".
      if (printed++ > 0) ok = printer.newPage();
      if (!ok) break;
      painter.drawImage(paper, document.render(page - 1, picture));
      DrawHeaderAndFooter(painter, paper, margins, job->title, job->url, page, pages);
    }
    // A failure to end the painter also counts as a failed print.
    if (painter.isActive()) ok = painter.end() && ok;
    const QString what = ok ? QStringLiteral("%1 of %2 pages to %3").arg(printed).arg(pages).arg(target)
                            : ProgramText("the pages could not all be printed to %1").arg(target);
    QMetaObject::invokeMethod(this, [this, ok, what] { Finished(ok, what); });
  });
}

void PagePrinter::Finished(bool ok, const QString& what) {
  // busy_ is cleared on every ending, failed or not, so the next print request is accepted.
  busy_ = false;
  DebugPrintW("[INFO]{}: {}\n", ok ? u"Printed" : u"Print failed", what.toStdU16String());
  if (!ok) ShowError(ProgramText("The page could not be printed: %1").arg(what).toStdU16String());
}

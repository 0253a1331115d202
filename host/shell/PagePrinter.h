#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>

class QPrinter;
class QWebEnginePage;

// Prints the page when its script calls window.print(), through Qt's print
// path: the user picks a printer (or a PDF file) in the print dialog, the
// browser lays the page out for the printer's paper as PDF (its print style
// sheets apply), and each page goes to the printer with a header and a
// footer in its margins: the page's title at the top left, its URL at the
// top right and "Page N of M" at the bottom centre (N and M count the whole
// document, also when the dialog chose a range of pages).
//
// The browser's own headers and footers cannot be had through Qt, so the
// pages are drawn as pictures (at the printer's resolution, 300 dpi at
// most), as Qt's own printing of a page does, and the header and footer as
// text. Margins are widened to 12 mm at the top and bottom where they are
// narrower, to make room for them.
//
// The pages are drawn on a thread of their own, so a long document never
// holds up the window; while one print runs (its dialog included), a
// further request is turned down. A print that fails is reported to the
// user.
class PagePrinter final : public QObject {
  Q_OBJECT

 public:
  // choose: shows the print dialog for printer; false when the user
  // cancelled. Called on the GUI thread.
  using ChoosePrinter = std::function<bool(QPrinter& printer)>;

  PagePrinter(QWebEnginePage& page, ChoosePrinter choose, QObject* parent = nullptr);
  // Waits for a print that is being drawn.
  ~PagePrinter() override;

 private:
  struct Job;
  void Print();
  void Draw(std::shared_ptr<Job> job, bool laidOut);
  void Finished(bool ok, const QString& what);

  QPointer<QWebEnginePage> page_;
  ChoosePrinter choose_;
  bool busy_ = false;
  std::thread drawer_;
};

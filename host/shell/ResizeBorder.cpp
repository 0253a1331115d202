/*
 * Frames one child widget with a resize band made of layout margins equal to the band width. Mouse
 * moves map a point to edges and set the cursor, a left press hands those edges to
 * startSystemResize, and a filter on the parent window refits the margins on state changes.
 * paintEvent fills the band and outlines it.
 */
#include "host/shell/ResizeBorder.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "common/debug/DebugOutput.h"

namespace {

Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
  // Two touching edges give a diagonal: left and top (or right and bottom) give SizeFDiag.
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  if (top || bottom) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace

ResizeBorder::ResizeBorder(QWidget* child, QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(child);
  // The margins must match the window's state from the start, not only after its first state
  // change.
  FitBand();
  parent->installEventFilter(this);
}

int ResizeBorder::BandWidth() const {
  const QWidget* top = window();
  // 0 when maximised or full screen, which removes the margins and every hit on the band.
  return top->isMaximized() || top->isFullScreen() ? 0 : kWidth;
}

void ResizeBorder::FitBand() {
  const int band = BandWidth();
  layout()->setContentsMargins(band, band, band, band);
}

Qt::Edges ResizeBorder::EdgesAt(QPoint point) const {
  const int band = BandWidth();
  if (band == 0 || !rect().contains(point)) return {};
  const int x = point.x(), y = point.y(), w = width(), h = height();
  // The point must first lie within band of a side; only then does kCorner choose the edges. With
  // w=400, (2,10) gives Left because 2<16 and Top because 10<16, so it is a corner, while (200,0)
  // gives Top only.
  const bool onBand = x < band || y < band || x >= w - band || y >= h - band;
  if (!onBand) return {};
  Qt::Edges edges;
  if (x < kCorner) edges |= Qt::LeftEdge;
  if (x >= w - kCorner) edges |= Qt::RightEdge;
  if (y < kCorner) edges |= Qt::TopEdge;
  if (y >= h - kCorner) edges |= Qt::BottomEdge;
  return edges;
}

// Only the window hears of its state changes: the band follows them.
bool ResizeBorder::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) FitBand();
  return QWidget::eventFilter(watched, event);
}

void ResizeBorder::mouseMoveEvent(QMouseEvent* event) {
  setCursor(CursorFor(EdgesAt(event->position().toPoint())));
}

void ResizeBorder::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  // Other buttons, and presses off the band, go to QWidget as usual.
  if (event->button() != Qt::LeftButton || !edges) return QWidget::mousePressEvent(event);
  QWindow* handle = window()->windowHandle();
  // Without a native handle, or when the platform refuses, nothing resizes; there is only a debug
  // message.
  if (!handle || !handle->startSystemResize(edges)) {
    DebugPrintW("[INFO]The window system does not resize the window from its edge\n");
  }
}

void ResizeBorder::SetBackground(const QColor& colour) {
  // The same colour again skips the repaint.
  if (!colour.isValid() || colour == background_) return;
  background_ = colour.toRgb();
  update();
}

QColor ResizeBorder::Fill() const { return background_.isValid() ? background_ : palette().color(QPalette::Window); }

QColor ResizeBorder::Line() const {
  if (!background_.isValid()) return palette().color(QPalette::Mid);
  // A fifth of the way to white around a dark page, to black around a light one.
  constexpr double kTowards = 0.2;
  // Example: background (20,20,20) has lightness below 128, so the target is 255 and each channel
  // becomes 20+235×0.2=67.
  const int target = background_.lightness() < 128 ? 255 : 0;
  const auto mix = [target](int channel) { return qRound(channel + (target - channel) * kTowards); };
  return QColor(mix(background_.red()), mix(background_.green()), mix(background_.blue()));
}

void ResizeBorder::paintEvent(QPaintEvent*) {
  if (BandWidth() == 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), Fill());
  painter.setPen(Line());
  // Shrunk by one pixel so the right and bottom lines fall inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

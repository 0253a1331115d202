#pragma once

#include <QWidget>

// The edge of a window without a system frame: a thin band around its one
// child that the user drags to resize the window, as the system frame's edge.
//
// The page draws its own title bar (move, minimise, maximise, close through
// the window functions), so the window has no system frame and this band is
// all that is left of one. Pressing the left button on the band hands the
// resize to the window system (QWindow::startSystemResize), which ends it
// with the button; the cursor shows the direction over the band. While the
// window is maximised or full screen the band has no width.
//
// The band takes the look of what it frames: filled with the page's
// background colour once the page has told it (SetBackground), with a line
// on its outer edge that stands out from that colour (lighter around a dark
// page, darker around a light one); until then the colours of the desktop's
// palette.
class ResizeBorder final : public QWidget {
 public:
  static constexpr int kWidth = 4;
  // Corners grab this far along each side, so they are easy to hit.
  static constexpr int kCorner = 16;

  // Holds child; parent is the window whose edge this is.
  ResizeBorder(QWidget* child, QWidget* parent);

  // The edges under a point of this widget; none off the band.
  Qt::Edges EdgesAt(QPoint point) const;

  // Fills the band with colour from now on; an invalid colour changes
  // nothing.
  void SetBackground(const QColor& colour);
  // The colours the band is drawn with: its fill and its outer line.
  QColor Fill() const;
  QColor Line() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int BandWidth() const;
  void FitBand();

  QColor background_;
};

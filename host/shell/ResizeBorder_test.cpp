#include "host/shell/ResizeBorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>

#include "host/shell/TestApplication.h"

namespace {

// The band grabs the edges and, near a corner, both of its sides; the page
// inside keeps every other point; a maximised window has no band, and
// getting back to normal brings it back.
TEST(ResizeBorderTest, EdgesFollowTheBandAndTheWindowState) {
  TestApplication();
  QMainWindow window;
  auto* page = new QLabel;
  auto* border = new ResizeBorder(page, &window);
  window.setCentralWidget(border);
  window.resize(400, 300);
  window.show();
  QApplication::processEvents();
  const int w = border->width(), h = border->height();
  const int band = ResizeBorder::kWidth;
  EXPECT_EQ(page->geometry(), QRect(band, band, w - 2 * band, h - 2 * band));

  const struct {
    QPoint point;
    Qt::Edges edges;
  } cases[] = {
      {{0, h / 2}, Qt::LeftEdge},
      {{w - 1, h / 2}, Qt::RightEdge},
      {{w / 2, 0}, Qt::TopEdge},
      {{w / 2, h - 1}, Qt::BottomEdge},
      {{2, 10}, Qt::LeftEdge | Qt::TopEdge},
      {{w - 10, h - 2}, Qt::RightEdge | Qt::BottomEdge},
      {{w - 2, 5}, Qt::RightEdge | Qt::TopEdge},
      {{band, h / 2}, {}},
      {{w / 2, h / 2}, {}},
      {{w + 5, h / 2}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(border->EdgesAt(c.point), c.edges) << c.point.x() << "," << c.point.y();
  }

  window.showMaximized();
  QApplication::processEvents();
  EXPECT_EQ(border->EdgesAt({0, border->height() / 2}), Qt::Edges{});
  EXPECT_EQ(border->layout()->contentsMargins(), QMargins());
  window.showNormal();
  QApplication::processEvents();
  EXPECT_EQ(border->EdgesAt({0, border->height() / 2}), Qt::LeftEdge);
}

}  // namespace

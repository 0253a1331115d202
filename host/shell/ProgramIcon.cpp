/*
 * Paints the program's mark into a square image of any size. It hands the mark out two ways: as a
 * QIcon that holds seven separately painted sizes, or as the PNG bytes of one size.
 */
#include "host/shell/ProgramIcon.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a grid of 24 x 24 units, as the page's mark is.
QImage Mark(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaling maps the 24-unit grid onto size pixels, so every coordinate below stays in grid units;
  // at size 48 one unit is 2 pixels and the corner radius of 6 becomes 12 pixels.
  painter.scale(size / 24.0, size / 24.0);
  QLinearGradient fill(0, 0, 24, 24);
  fill.setColorAt(0, QColor(0x6a, 0xa8, 0xff));
  fill.setColorAt(1, QColor(0x7a, 0x5c, 0xff));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0, 0, 24, 24), 6, 6);
  QPainterPath z;
  z.moveTo(7.5, 7.5);
  z.lineTo(16.5, 7.5);
  z.lineTo(7.5, 16.5);
  z.lineTo(16.5, 16.5);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(z);
  return image;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(Mark(size)));
  return icon;
}

QByteArray ProgramIconPng(int size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Mark(size).save(&buffer, "PNG");
  return bytes;
}

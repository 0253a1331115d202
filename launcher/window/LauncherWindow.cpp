/*
 * Builds the launcher's fixed-size window from the layout constants of StatusText and mirrors its
 * bar on TaskbarProgress. The status label shows an elided copy of status_, which keeps the full
 * text so the elision can be redone when the width changes. ShowWaiting puts the bar in busy mode
 * and sets noDataYet_. The first ShowProgress with a percent restores the 0-100 range, and
 * ShowFinished fills the bar whatever came before.
 */
#include "launcher/window/LauncherWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

#include "launcher/window/StatusText.h"
#include "launcher/window/TaskbarProgress.h"

namespace {

using launcher_window::Rect;

QRect ToQRect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The icon of a launcher without its icon file: a plain badge.
QIcon BuiltInIcon() {
  // Drawn at 16, 32 and 48 pixels: a rounded square with corners of size/6 (5.33 at 32) and a bold
  // letter of 3/4 the size (24 px at 32).
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2B, 0x57, 0x9A));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(size * 3 / 4);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon LoadIcon(const std::u16string& file) {
  const QString path = QString::fromStdU16String(file);
  if (QFile::exists(path)) {
    QIcon icon(path);
    // A file Qt cannot read yields an icon with no sizes, which falls back just as a missing file
    // does.
    if (!icon.availableSizes().isEmpty()) return icon;
  }
  return BuiltInIcon();
}

}  // namespace

LauncherWindow::LauncherWindow(const std::u16string& title, const std::u16string& iconFile)
    : statusLine_(new QLabel(this)), bar_(new QProgressBar(this)), taskbar_(new TaskbarProgress(this)) {
  setWindowTitle(title.empty() ? QStringLiteral("Movra.Launcher") : QString::fromStdU16String(title));
  setWindowIcon(LoadIcon(iconFile));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(launcher_window::kWindowWidth, launcher_window::kWindowHeight);
  // Without a primary screen the position is left to Qt. Otherwise the screen's own origin is
  // added, so the window centres on a screen that does not start at 0,0.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const launcher_window::Point origin = launcher_window::CentredOrigin(area.width(), area.height());
    move(area.x() + origin.x, area.y() + origin.y);
  }
  statusLine_->setGeometry(ToQRect(launcher_window::kStatusRect));
  statusLine_->setTextFormat(Qt::PlainText);
  bar_->setGeometry(ToQRect(launcher_window::kProgressRect));
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  // The taskbar starts busy even though the bar's range stays 0-100 until ShowWaiting.
  taskbar_->SetIndeterminate();
}

LauncherWindow::~LauncherWindow() { taskbar_->SetNoProgress(); }

void LauncherWindow::SetStatus(const QString& text) {
  status_ = text;
  const QFontMetrics metrics(statusLine_->font());
  // The label shows no more than its own width, ending in an ellipsis when cut; StatusText still
  // returns the whole text.
  statusLine_->setText(metrics.elidedText(text, Qt::ElideRight, statusLine_->width()));
}

void LauncherWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width needs a new elision of the same text.
  SetStatus(status_);
}

void LauncherWindow::ShowWaiting() {
  SetStatus(QString::fromStdU16String(launcher_window::WaitingText()));
  bar_->setRange(0, 0);  // moves without a position
  taskbar_->SetIndeterminate();
  noDataYet_ = true;
}

void LauncherWindow::ShowProgress(const QString& text, int percent) {
  SetStatus(text);
  // A negative percent changes only the text; the bar stays busy.
  if (percent < 0) return;
  if (noDataYet_) {
    bar_->setRange(0, 100);
    noDataYet_ = false;
  }
  bar_->setValue(percent);
  taskbar_->SetValue(percent);
}

void LauncherWindow::ShowFinished() {
  // The range is restored here too, so a task that never learned its size still ends with a full
  // bar.
  bar_->setRange(0, 100);
  bar_->setValue(100);
  taskbar_->SetNoProgress();
}

void LauncherWindow::closeEvent(QCloseEvent* event) {
  // The handler runs before the close is accepted; the window closes whatever it does.
  if (closeHandler_) closeHandler_();
  event->accept();
}

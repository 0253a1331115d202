// Another program on the desktop that things are dragged from, for the
// window's end-to-end tests: a small window at the top left corner of the
// screen; a press of the mouse in it starts a drag of the data given on the
// command line, which the mouse then carries wherever the test moves it.
//
//   zan_drag_source --files PATH...   local files, as a file manager drags them
//   zan_drag_source --text TEXT       plain text
//
// It prints "ready" once its window is shown, and "dropped N" after each
// drag (N: the action the target took, 0 for none).

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource final : public QWidget {
 public:
  explicit DragSource(QMimeData* (*make)()) : make_(make) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    drag->setMimeData(make_());
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    std::printf("dropped %d\n", static_cast<int>(action));
    std::fflush(stdout);
  }

 private:
  QMimeData* (*make_)();
};

QStringList g_items;

QMimeData* Files() {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : g_items) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

QMimeData* Text() {
  auto* data = new QMimeData;
  data->setText(g_items.join(QLatin1Char(' ')));
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments().mid(1);
  if (args.size() < 2 || (args[0] != QLatin1String("--files") && args[0] != QLatin1String("--text"))) {
    std::fputs("usage: zan_drag_source --files PATH... | --text TEXT\n", stderr);
    return 2;
  }
  g_items = args.mid(1);
  DragSource window(args[0] == QLatin1String("--files") ? Files : Text);
  window.setWindowTitle(QStringLiteral("drag source"));
  window.setGeometry(0, 0, 120, 120);
  window.show();
  QTimer::singleShot(0, [] {
    std::puts("ready");
    std::fflush(stdout);
  });
  return app.exec();
}

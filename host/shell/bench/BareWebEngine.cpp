// The peer of the start-up benchmark: a bare Qt WebEngine program that shows
// the same page from the same "client" scheme (the UI pack's files, read
// into memory first) and writes "ready" to stderr when the page calls
// clientReady, which it gets from a small injected script instead of the
// program's bridge.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>

namespace {

// Serves a folder's files from memory. All of them are read at construction and keyed by their
// lowercased path relative to the folder.
class FolderScheme final : public QWebEngineUrlSchemeHandler {
 public:
  explicit FolderScheme(const QString& folder) {
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      // Files that cannot be opened are skipped; a file at "Sub/A.JS" is stored as "sub/a.js".
      if (file.open(QIODevice::ReadOnly)) files_.insert(QDir(folder).relativeFilePath(path).toLower(), file.readAll());
    }
  }
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    // Drops as many characters as "/ui/" has without checking them, so "/ui/Index.htm" becomes
    // "index.htm", which matches the lowercased keys.
    QString name = job->requestUrl().path().mid(QStringLiteral("/ui/").size()).toLower();
    if (name.isEmpty()) name = QStringLiteral("index.htm");
    // Parented to the job, so the buffer is freed with it.
    auto* buffer = new QBuffer(job);
    // A name missing from the map yields an empty QByteArray, so the reply is an empty body, not
    // an error.
    buffer->setData(files_.value(name));
    // The MIME type is chosen only by the name's extension.
    job->reply(QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toUtf8(), buffer);
  }

 private:
  QMap<QString, QByteArray> files_;
};

class ReadyPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  // The injected clientReady calls prompt('zan-ready'), which lands here and writes "ready". Every
  // prompt is answered with an empty text and no dialog is shown.
  bool javaScriptPrompt(const QUrl&, const QString& message, const QString&, QString* result) override {
    if (message == QLatin1String("zan-ready")) {
      std::fputs("ready\n", stderr);
      std::fflush(stderr);
    }
    *result = QString();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // Exit code 2 marks a usage error; a normal run returns the event loop's result.
    std::fputs("usage: bare_webengine PACK_FOLDER\n", stderr);
    return 2;
  }
  QWebEngineUrlScheme scheme("client");
  // Host syntax makes "zan_carvester" the host of the page's URL, as the load below uses.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
  QApplication app(argc, argv);
  QWebEngineProfile profile;
  FolderScheme handler(QString::fromLocal8Bit(argv[1]));
  profile.installUrlSchemeHandler("client", &handler);
  QWebEngineScript script;
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Injected at document creation into the main world, so the page's own scripts find the global
  // zan object before any of them run.
  script.setSourceCode(QStringLiteral(
      "var zan = { version: function () { return 320; },"
      " clientReady: function () { prompt('zan-ready'); return true; } };"));
  profile.scripts()->insert(script);
  // Made on the heap and deleted by hand after the loop. The view, handler and profile on the
  // stack are destroyed afterwards, in reverse order of declaration.
  auto* page = new ReadyPage(&profile);
  QWebEngineView view;
  view.setPage(page);
  view.resize(1200, 800);
  view.show();
  page->load(QUrl(QStringLiteral("client://zan_carvester/ui/index.htm")));
  const int result = app.exec();
  delete page;
  return result;
}

#pragma once

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

class ZANKaCore;

// Registers the scheme "client" with the browser: host syntax, secure, open
// to cross-origin requests, outside any page's content security policy.
// Must run before the QApplication exists.
void RegisterClientScheme();

// Answers "client" URLs for the browser with HandleClientRequest. The page's
// own files are answered at once on the GUI thread; the other work (reading
// entries, rendering frames) runs on a pool of threads, and its reply is
// handed to the browser on the GUI thread, only while the browser still
// wants it. A refused request fails; answers with another status than 200
// are served as bodies with status 200, as the browser allows no other
// status here.
class ClientSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  ClientSchemeHandler(ZANKaCore& core, QObject* parent = nullptr);
  // Waits for the requests still being worked on.
  ~ClientSchemeHandler() override;

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  ZANKaCore& core_;
  QThreadPool pool_;
};

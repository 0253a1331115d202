#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Keeps the program's pages out of the frames of other origins, as a
// "frame-ancestors 'self'" policy would (the browser takes no response
// headers from the "client" scheme's handler): a frame, or an object or
// embed element, loads a "client" URL only when the window's top page and
// the document that asked for it are both of the program's own origin
// (client://zan_carvester). So a web page that the option
// "Zan_Carvester/accesswebs" admits cannot show the program's page under
// its own, overlay it or steer the user's clicks on it.
//
// Every other request passes as it is; what the scheme serves to whom is
// the scheme handler's.
class FrameGuard final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// Whether a frame of the window whose top page is top may load url at the
// request of a document of the origin initiator.
bool MayLoadIntoFrame(const QUrl& url, const QUrl& top, const QUrl& initiator);

#pragma once

#include <QWebEnginePage>

#include <string>

class PageBridge;

// The page of the main window: the browser host's rules for what the page
// may do.
//
// - Navigation (NavigationDecision.h, with the option
//   "Zan_Carvester/accesswebs"): admitted URLs are shown, web and mail
//   addresses of a link go to the user's own programs, the rest is refused.
// - A request for a new window loads its URL in this page instead.
// - The page's prompts that are native calls or tell the page's looks go
//   to the bridge; alerts, confirmations and other prompts are shown as
//   messages (written to stderr without a display, answered with their
//   default).
// - A page that fails to load is replaced by a fixed error page; a page
//   whose renderer died is replaced by a page that says so and offers to
//   reload the start page, so the window never stays blank, and the calls
//   of page functions get no answer from it (PageBridge::PageProcessEnded):
//   the window, for one, closes as without a page.
// - Geolocation is granted to the program's own pages only; every other
//   permission is refused.
// - The navigation history is not kept.
class ClientPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  // The texts of the two error pages.
  static const QString kExpiredFormDataHtml;
  static const QString kLoadFailedHtml;

  ClientPage(QWebEngineProfile* profile, PageBridge& bridge, std::u16string accesswebs, QUrl startUrl,
             QObject* parent = nullptr);

  const QUrl& startUrl() const { return startUrl_; }
  // Shows html (one of the program's own fixed pages) in place of the
  // current document.
  void ShowOwnPage(const QString& html);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override;
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  void OnRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
  void OnPermissionRequested(const QUrl& origin, Feature feature);

  PageBridge& bridge_;
  std::u16string accesswebs_;
  QUrl startUrl_;
  bool showingOwnPage_ = false;
};

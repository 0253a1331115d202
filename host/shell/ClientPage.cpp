/*
 * Enforces the main window page's rules. Navigation requests are judged by NavigationDecision
 * against accesswebs_. Script dialogs go either to the PageBridge or to ShowMessage. Load failures
 * and a renderer crash replace the document through ShowOwnPage. ShowOwnPage sets showingOwnPage_
 * before setHtml, so acceptNavigationRequest lets the following main-frame data: URL through once
 * and then clears the flag. The constructor wires the loading, renderer-termination and permission
 * signals to the private handlers, and every finished load clears the history.
 */
#include "host/shell/ClientPage.h"

#include <QDesktopServices>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "host/shell/NavigationDecision.h"
#include "host/shell/PageBridge.h"
#include "host/shell/ProgramTexts.h"
#include "host/shell/TrustedOrigin.h"

// OnLoadingChanged shows this page when a failure outside the HTTP status domain carries
// kNetCacheMiss. kLoadFailedHtml below covers every other reported failure.
const QString ClientPage::kExpiredFormDataHtml = QStringLiteral(
    "<html><head><title>Expired Form Data</title></head><body><h1>Expired Form Data</h1><h2>Your form request "
    "has expired. Click reload to re-submit the form data.</h2></body></html>");
const QString ClientPage::kLoadFailedHtml =
    QStringLiteral("<html><head><title>Load Failed</title></head><body><h1>Load Failed</h1></body></html>");

namespace {

// The browser's codes for a navigation that was stopped or refused (not an
// error to show) and for a form whose data has expired.
constexpr int kNetAborted = -3;
constexpr int kNetCacheMiss = -400;

// In the program's language (ProgramTexts.h).
QString CrashPageHtml(const QUrl& startUrl, int exitCode) {
  // Every inserted text is HTML-escaped, including the start URL used as the reload link. The exit
  // code goes into the second text through its own %1 before escaping. The outer arg call fills %1
  // to %4 in one pass, so a % sequence inside a translated text is not substituted again.
  return QStringLiteral(
             "<html><head><meta charset=\"utf-8\"><title>Zan Carvester</title></head>"
             "<body style=\"font-family:sans-serif;margin:3em\"><h1>%1</h1><p>%2</p><p><a href=\"%3\">%4</a></p>"
             "</body></html>")
      .arg(ProgramText("The page stopped working").toHtmlEscaped(),
           ProgramText("The browser's page process ended unexpectedly (code %1). Work that was running goes on; "
                       "nothing was lost.")
               .arg(exitCode)
               .toHtmlEscaped(),
           startUrl.toString(QUrl::FullyEncoded).toHtmlEscaped(),
           ProgramText("Reload the program's page").toHtmlEscaped());
}

}  // namespace

ClientPage::ClientPage(QWebEngineProfile* profile, PageBridge& bridge, std::u16string accesswebs, QUrl startUrl,
                       QObject* parent)
    : QWebEnginePage(profile, parent), bridge_(bridge), accesswebs_(std::move(accesswebs)), startUrl_(startUrl) {
  connect(this, &QWebEnginePage::loadingChanged, this, &ClientPage::OnLoadingChanged);
  connect(this, &QWebEnginePage::renderProcessTerminated, this, &ClientPage::OnRenderProcessTerminated);
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &ClientPage::OnPermissionRequested);
  // Runs after every loadFinished, success or failure, so the error and crash pages leave no
  // history entry behind either.
  connect(this, &QWebEnginePage::loadFinished, this, [this] { history()->clear(); });
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // A main-frame data: URL passes only right after ShowOwnPage. The flag is cleared at once, so a
  // later data: URL goes through NavigationDecision like any other URL.
  if (showingOwnPage_ && isMainFrame && url.scheme() == QLatin1String("data")) {
    showingOwnPage_ = false;
    return true;
  }
  // NavigationDecision and the log lines both see the fully encoded form, so percent-escapes are
  // compared as they stand.
  const std::u16string text = url.toString(QUrl::FullyEncoded).toStdU16String();
  switch (NavigationDecision(text, accesswebs_)) {
    case Navigation::kBrowse:
      return true;
    case Navigation::kRefuse:
      return false;
    case Navigation::kOpenWithSystem:
      break;
  }
  // Only what the user asked for leaves the program: a frame that loads a
  // web page by itself does not open the user's browser.
  if (!isMainFrame && type != NavigationTypeLinkClicked) {
    DebugPrintW("[INFO]Frame navigation refused -> {}\n", text);
    return false;
  }
  DebugPrintW("[INFO]Opened with the system -> {}\n", text);
  // Without an interactive session the URL is only logged. In both cases false keeps the page
  // itself where it is.
  if (IsInteractiveSession()) QDesktopServices::openUrl(url);
  return false;
}

// Returning this page makes a window.open or target=_blank request load here, through this page's
// acceptNavigationRequest.
QWebEnginePage* ClientPage::createWindow(WebWindowType) { return this; }

bool ClientPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                                  QString* result) {
  // Looks reports and bridge calls are told apart by the prompt's message alone. A looks report
  // returns false, so the script sees a cancelled prompt.
  if (bridge_.IsLooksReport(message)) {
    bridge_.TakeLooks(origin, value);
    return false;
  }
  if (bridge_.IsBridgeCall(message)) {
    std::optional<QString> answer = bridge_.AnswerCall(origin, value);
    // Without an answer from the bridge the prompt reads as cancelled. With one, result carries it
    // back as the prompt's return value.
    if (!answer) return false;
    *result = std::move(*answer);
    return true;
  }
  // Without an interactive session the message is only shown, and false gives the script no value.
  if (IsInteractiveSession()) return QWebEnginePage::javaScriptPrompt(origin, message, value, result);
  ShowMessage({message.toStdU16String(), MessageIcon::kNone, MessageButtons::kOk, MessageAnswer::kCancel});
  return false;
}

void ClientPage::javaScriptAlert(const QUrl&, const QString& message) {
  ShowMessage({message.toStdU16String(), MessageIcon::kInformation});
}

bool ClientPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  // As with prompts, a non-interactive session shows the text and answers false.
  if (IsInteractiveSession()) return QWebEnginePage::javaScriptConfirm(origin, message);
  ShowMessage({message.toStdU16String(), MessageIcon::kNone, MessageButtons::kOk, MessageAnswer::kCancel});
  return false;
}

void ClientPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                          const QString& source) {
  DebugPrintW("[PAGE]{}:{}: {}\n", source.toStdU16String(), line, message.toStdU16String());
}

void ClientPage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  // Only failures of a normal page count; successes, load starts and the browser's own error pages
  // return early.
  if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage()) return;
  // The domain check keeps an HTTP status error from being skipped merely because it carries the
  // same number.
  if (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() == kNetAborted) return;
  DebugPrintW("[INFO]Load failed ({}) -> {}\n", info.errorCode(), info.url().toString().toStdU16String());
  // For example, cached form data that is gone fails with kNetCacheMiss outside the HTTP domain
  // and gets the expired page. An HTTP status error of any number gets kLoadFailedHtml.
  const bool expired =
      info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() == kNetCacheMiss;
  ShowOwnPage(expired ? kExpiredFormDataHtml : kLoadFailedHtml);
}

void ClientPage::OnRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode) {
  // Any status other than a normal end first tells the bridge, and only then does the crash page
  // replace the document.
  if (status == NormalTerminationStatus) return;
  DebugPrintW("[INFO]The page's process ended: status {}, code {}\n", static_cast<int>(status), exitCode);
  bridge_.PageProcessEnded();
  ShowOwnPage(CrashPageHtml(startUrl_, exitCode));
}

void ClientPage::OnPermissionRequested(const QUrl& origin, Feature feature) {
  // Geolocation is granted only to a trusted origin. Every other feature, and geolocation from
  // elsewhere, is answered as denied, so no request is left pending.
  const bool grant = feature == Geolocation && IsTrustedOrigin(origin);
  setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void ClientPage::ShowOwnPage(const QString& html) {
  // The flag must be set before setHtml, because the data: navigation it starts reaches
  // acceptNavigationRequest, which clears the flag.
  showingOwnPage_ = true;
  setHtml(html);
}

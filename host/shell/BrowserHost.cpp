/*
 * Assembles the main window's browser: a profile kept in memory that serves the client scheme,
 * passes requests through the frame guard and carries the injected scripts, then the page with its
 * settings, linked to the bridge. The constructor inserts the scripts before the page exists, and
 * the destructor unhooks the bridge, then drops the page and then the profile. LoadStartPage
 * either loads the start URL or shows the page's own failure page.
 */
#include "host/shell/BrowserHost.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "host/core/ZANKaCore.h"
#include "host/scheme/ClientScheme.h"
#include "host/script/BridgePrelude.h"
#include "host/script/ScriptExtension.h"
#include "host/shell/ClientPage.h"
#include "host/shell/ClientSchemeHandler.h"
#include "host/shell/FrameGuard.h"
#include "host/shell/PageBridge.h"

namespace {

// The result of GetServerOption is not checked; value starts empty, so a missing option should
// give empty text.
std::u16string ServerOption(ZANKaCore& core, std::u16string_view key) {
  std::u16string value;
  core.GetServerOption(key, value);
  return value;
}

// With error pages off, failed loads are left to ClientPage; local content cannot read file URLs,
// and links to schemes the profile does not handle are refused.
void ApplySettings(QWebEngineSettings* settings) {
  using S = QWebEngineSettings;
  settings->setAttribute(S::JavascriptEnabled, true);
  settings->setAttribute(S::JavascriptCanOpenWindows, false);
  settings->setAttribute(S::JavascriptCanAccessClipboard, false);
  settings->setAttribute(S::LocalStorageEnabled, false);
  settings->setAttribute(S::PluginsEnabled, false);
  settings->setAttribute(S::FullScreenSupportEnabled, false);
  settings->setAttribute(S::NavigateOnDropEnabled, false);
  settings->setAttribute(S::ErrorPageEnabled, false);
  settings->setAttribute(S::PdfViewerEnabled, false);
  settings->setAttribute(S::LocalContentCanAccessFileUrls, false);
  settings->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

}  // namespace

BrowserHost::BrowserHost(ZANKaCore& core, QtPagePort& port, TaskbarProgress& taskbar, const DesktopPorts& desktop)
    : profile_(std::make_unique<QWebEngineProfile>()),
      scheme_(std::make_unique<ClientSchemeHandler>(core)),
      frameGuard_(std::make_unique<FrameGuard>()),
      bridge_(std::make_unique<PageBridge>(core, port, taskbar, BridgeNames::Random(), desktop)) {
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setSpellCheckEnabled(false);
  profile_->installUrlSchemeHandler("client", scheme_.get());
  profile_->setUrlRequestInterceptor(frameGuard_.get());
  InjectScripts(core);
  // The page gets the accesswebs option and a start URL from the appurl option; an empty option
  // gives an empty URL, which LoadStartPage checks.
  page_ = std::make_unique<ClientPage>(profile_.get(), *bridge_, ServerOption(core, u"Zan_Carvester/accesswebs"),
                                       QUrl(QString::fromStdU16String(ServerOption(core, u"Zan_Carvester/appurl"))));
  ApplySettings(page_->settings());
  // The bridge learns of the page only once it is built and configured.
  bridge_->SetPage(page_.get());
}

BrowserHost::~BrowserHost() {
  // Cleared first so the bridge keeps no pointer to the page destroyed next.
  bridge_->SetPage(nullptr);
  page_.reset();
  // Reset here so the profile goes before scheme_ and frameGuard_, which reverse declaration order
  // would otherwise destroy first while the profile still refers to them.
  profile_.reset();
}

void BrowserHost::InjectScripts(ZANKaCore& core) {
  std::u16string name, script;
  // On failure the user is told and the text is emptied, so the extension injection is built from
  // empty text rather than whatever was partly read.
  if (!ReadExtensionScript(core, name, script)) {
    ShowError(kScriptMissingMessage);
    script.clear();
  }
  DebugPrintW("[INFO]Extension \"{}\": {} characters\n", name, script.size());
  // Injected into every frame, not only main frames.
  Inject(QStringLiteral("zan_carvester_keys"), QString::fromStdU16String(std::u16string(SpaceKeyScript())),
         Frames::kEvery);
  // The browser injects it only where the URL matches the header's pattern
  // (its host is always in lower case there), and only into main frames: no
  // other page ever holds the extension's declarations or the bridge's names.
  Inject(QStringLiteral("zan_carvester_extension"),
         QStringLiteral("// ==UserScript==\n// @include client://%1/*\n// ==/UserScript==\n")
                 .arg(QString::fromStdU16String(std::u16string(kClientSchemeHost))) +
             QString::fromStdU16String(MakeInjectedScript(script, bridge_->names())),
         Frames::kMainOnly);
}

void BrowserHost::Inject(const QString& name, const QString& source, Frames frames) {
  QWebEngineScript injected;
  injected.setName(name);
  // At document creation the source runs before the page's own scripts, and in the main world it
  // shares the page's globals, so page code sees what it defines.
  injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
  injected.setWorldId(QWebEngineScript::MainWorld);
  injected.setRunsOnSubFrames(frames == Frames::kEvery);
  injected.setSourceCode(source);
  profile_->scripts()->insert(injected);
}

void BrowserHost::LoadStartPage() {
  // Without an appurl option nothing is loaded; the page shows its own failure page instead.
  if (page_->startUrl().isEmpty()) {
    DebugPrintW("[INFO]No start page: the option Zan_Carvester/appurl is empty\n");
    page_->ShowOwnPage(ClientPage::kLoadFailedHtml);
    return;
  }
  page_->load(page_->startUrl());
}

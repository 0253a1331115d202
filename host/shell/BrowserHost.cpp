#include "host/shell/BrowserHost.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "host/core/ZANKaCore.h"
#include "host/script/BridgePrelude.h"
#include "host/script/ScriptExtension.h"
#include "host/shell/ClientPage.h"
#include "host/shell/ClientSchemeHandler.h"
#include "host/shell/PageBridge.h"

namespace {

std::u16string ServerOption(ZANKaCore& core, std::u16string_view key) {
  std::u16string value;
  core.GetServerOption(key, value);
  return value;
}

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
      bridge_(std::make_unique<PageBridge>(core, port, taskbar, BridgeNames::Random(), desktop)) {
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setSpellCheckEnabled(false);
  profile_->installUrlSchemeHandler("client", scheme_.get());
  InjectExtension(core);
  page_ = std::make_unique<ClientPage>(profile_.get(), *bridge_, ServerOption(core, u"Zan_Carvester/accesswebs"),
                                       QUrl(QString::fromStdU16String(ServerOption(core, u"Zan_Carvester/appurl"))));
  ApplySettings(page_->settings());
  bridge_->SetPage(page_.get());
}

BrowserHost::~BrowserHost() {
  bridge_->SetPage(nullptr);
  page_.reset();
  profile_.reset();
}

void BrowserHost::InjectExtension(ZANKaCore& core) {
  std::u16string name, script;
  if (!ReadExtensionScript(core, name, script)) {
    ShowError(kScriptMissingMessage);
    script.clear();
  }
  DebugPrintW("[INFO]Extension \"{}\": {} characters\n", name, script.size());
  QWebEngineScript injected;
  injected.setName(QStringLiteral("zan_carvester_extension"));
  injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
  injected.setWorldId(QWebEngineScript::MainWorld);
  injected.setRunsOnSubFrames(true);
  injected.setSourceCode(QString::fromStdU16String(MakeInjectedScript(script, bridge_->names())));
  profile_->scripts()->insert(injected);
}

void BrowserHost::LoadStartPage() {
  if (page_->startUrl().isEmpty()) {
    DebugPrintW("[INFO]No start page: the option Zan_Carvester/appurl is empty\n");
    page_->ShowOwnPage(ClientPage::kLoadFailedHtml);
    return;
  }
  page_->load(page_->startUrl());
}

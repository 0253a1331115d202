#pragma once

#include <QUrl>

#include <memory>
#include <string>

#include "host/desktop/DesktopPorts.h"

class ClientPage;
class ClientSchemeHandler;
class FrameGuard;
class PageBridge;
class QWebEngineProfile;
class QtPagePort;
class TaskbarProgress;
class ZANKaCore;

// The browser of the main window: an off-the-record profile (nothing of
// the page is kept on disk) with the "client" scheme handler, the guard that
// keeps the program's pages out of other origins' frames (FrameGuard.h), the
// injected scripts, the page with its settings, and the script bridge.
//
// The extension script (launch options "Zan_Carvester/name" and
// "Zan_Carvester/extension", from the UI packs) is injected at document
// creation, behind the bridge's prelude, into the top page only, and only
// when that page is one of the program's own (client://zan_carvester/...).
// When the UI packs lack it the user is told and the page runs without
// native functions. Every page and frame gets the space key rule
// (SpaceKeyScript).
//
// Page settings: script on, but no opening or closing of windows by script;
// no local storage; no plugins, no full screen, no navigation by dropping
// files; the browser's own error pages off (ClientPage shows its own).
class BrowserHost {
 public:
  // desktop: the window and dialogs of the page's functions; it outlives
  // the browser host.
  BrowserHost(ZANKaCore& core, QtPagePort& port, TaskbarProgress& taskbar, const DesktopPorts& desktop = {});
  // The page goes before its profile.
  ~BrowserHost();
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  ClientPage* page() const { return page_.get(); }
  PageBridge& bridge() const { return *bridge_; }
  // Loads the start page: the launch option "Zan_Carvester/appurl".
  void LoadStartPage();

 private:
  enum class Frames { kMainOnly, kEvery };

  void InjectScripts(ZANKaCore& core);
  // Has the profile run source in the main world of each page it loads at
  // document creation, in the main frames or in every frame.
  void Inject(const QString& name, const QString& source, Frames frames);

  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<ClientSchemeHandler> scheme_;
  std::unique_ptr<FrameGuard> frameGuard_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<ClientPage> page_;
};

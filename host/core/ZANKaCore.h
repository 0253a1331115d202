#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/pin/PinPack.h"
#include "common/system/NamedLock.h"
#include "host/core/ArchiveRegistry.h"
#include "host/core/SoundPort.h"
#include "host/scheme/RenderBudget.h"
#include "host/scheme/RenderBudgetMemory.h"
#include "host/scheme/SchemeCacher.h"
#include "host/uipack/UiResourceMap.h"
#include "host/workers/WorkThreadManager.h"

// What the program gives its core at construction.
struct ZANKaCoreSettings {
  // The folder of "public.pin" and "private.pin", with a trailing '/';
  // empty means the program's own folder (GetAppFolder).
  std::u16string programFolder;
  // The sound preview; null means none (every PlaySound fails).
  std::unique_ptr<SoundPort> sound;
  // How long an archive's lock is tried before a lookup fails.
  std::chrono::milliseconds archiveLockWait = kVroLockWait;
  // The render cache's clock; empty means the steady clock.
  SchemeCacher::Clock renderCacheClock;
  // The render cache's bound, in bytes.
  uint64_t renderCacheLimit = SchemeCacher::kDefaultLimit;
  // The memory the "client" scheme's pictures may take at once, and how long
  // a render waits for its share of it before it is refused.
  uint64_t renderBudget = RenderBudget::kDefaultBytes;
  std::chrono::milliseconds renderBudgetWait = std::chrono::seconds(10);
};

// The application core: everything of the main program that outlives one
// script call. One instance, made by main() before the browser exists and
// destroyed after it has gone:
// - the three option stores: the launch options handed over by the
//   launcher, "public.pin" and "private.pin" of the program's folder;
// - the registry of open archives (archives());
// - the worker manager (workers()) with its stopping flag;
// - the UI file map (uiFiles()), the render cache (renderCache()) and the
//   memory budget of the pictures (renderBudget(), which drops cached
//   pictures to make room), which the workers that draw frames take from
//   too (pictureMemory());
// - the sound preview and the page-ready flag.
//
// Construction, in this order: the worker manager's cleanup thread starts;
// the sound preview is set up (its result is not used); "public.pin" and
// then "private.pin" are loaded (a missing or damaged file leaves its store
// empty, unreported).
//
// Destruction, in this order: the sound preview is shut down; the workers
// are stopped, waiting for every registered worker, so that no worker
// thread outlives the core; every archive is forgotten; "private.pin" is
// saved when SetOption changed the page's options since they were loaded or
// last saved (so an instance that changed nothing never writes back its old
// copy over another instance's save); then the stores, the render cache and
// the UI files go; the single-instance lock goes last.
//
// Thread-safe: option stores and sound are guarded by locks of their own;
// the registry, workers, UI files and render cache are thread-safe.
class ZANKaCore {
 public:
  explicit ZANKaCore(ZANKaCoreSettings settings = {});
  virtual ~ZANKaCore();
  ZANKaCore(const ZANKaCore&) = delete;
  ZANKaCore& operator=(const ZANKaCore&) = delete;

  // Option stores.
  //
  // Parses the launcher's hand-off (a PinPack with the manifest key); on
  // success its pairs replace the launch options and the result is true. A
  // null pointer, fewer than 16 bytes or anything Parse refuses leaves the
  // launch options as they were and gives false.
  bool LoadServerOptions(const uint8_t* data, uint32_t size);
  // A launch option: the hand-off's value for key (exact match) first, else
  // "public.pin"'s; false with value emptied when neither has it. Never
  // looks at "private.pin".
  bool GetServerOption(std::u16string_view key, std::u16string& value);
  // The page's own option from "private.pin"; false with value emptied when
  // there is none. Never looks at the launch options.
  bool GetOption(std::u16string_view key, std::u16string& value);
  // Sets the page's option in memory; an empty key is refused (false).
  // Setting the value a key already has changes nothing.
  bool SetOption(std::u16string_view key, std::u16string_view value);
  // Writes "private.pin" (version 1, its key, compressed) by a safe
  // replacement: on failure the file on disk is untouched and the result is
  // false; the options in memory are kept either way.
  bool SaveOptions();
  // The folder of the option files, with a trailing '/'.
  const std::u16string& ProgramFolder() const { return programFolder_; }

  // Keeps the program's single-instance lock until the core is gone, the
  // last thing its destruction lets go: a second instance that gets the
  // lock finds no worker of this one running and reads the "private.pin"
  // this one saved.
  void HoldInstanceLock(NamedLock lock) { instanceLock_ = std::move(lock); }

  ArchiveRegistry& archives() { return archives_; }
  WorkThreadManager& workers() { return workers_; }
  UiResourceMap& uiFiles() { return uiFiles_; }
  SchemeCacher& renderCache() { return renderCache_; }
  RenderBudget& renderBudget() { return renderBudget_; }
  // How long a render waits for its share of the budget.
  std::chrono::milliseconds renderBudgetWait() const { return renderBudgetWait_; }
  // The budget as the memory within which the workers draw frames.
  PictureMemory& pictureMemory() { return pictureMemory_; }

  // Editors call this once an edit of archive has succeeded: the pictures
  // rendered from it before are forgotten, so the page is never served an
  // old picture of an edited archive.
  void ArchiveEdited(const LockedArchive& archive);

  // The page has called "clientReady"; it stays true.
  void SetPageReady() { pageReady_.store(true, std::memory_order_release); }
  bool IsPageReady() const { return pageReady_.load(std::memory_order_acquire); }

  // Sound preview (SoundPort). Without a player: PlaySound and IsSoundPlaying
  // give false, StopSound true. A null path gives false. The file of an open
  // archive is never deleted after playing: asked for, PlaySound refuses
  // (false, nothing else happens), and a marked file that has become one
  // meanwhile is kept when its sound ends.
  bool PlaySound(const char16_t* path, bool deleteAfter, bool loop);
  bool StopSound();
  bool IsSoundPlaying();

 private:
  bool ShutdownSound();
  // Whether path (the directory entry itself) is the file of an open archive.
  bool IsOpenArchiveFile(const std::u16string& path);

  // First, so that it goes last.
  NamedLock instanceLock_;
  std::u16string programFolder_;

  std::mutex soundLock_;
  std::unique_ptr<SoundPort> sound_;

  std::mutex optionLock_;
  PinPack privateStore_;
  // SetOption changed privateStore_ since it was loaded or last saved.
  bool privateChanged_ = false;
  PinPack publicStore_;
  std::map<std::u16string, std::u16string, std::less<>> serverOptions_;

  std::atomic<bool> pageReady_{false};

  // Members go in reverse order: the worker manager first, then the
  // archives, the render cache, the budget its pictures hold shares of and
  // the UI files, the stores last.
  UiResourceMap uiFiles_;
  const std::chrono::milliseconds renderBudgetWait_;
  RenderBudget renderBudget_;
  RenderBudgetMemory pictureMemory_;
  SchemeCacher renderCache_;
  ArchiveRegistry archives_;
  WorkThreadManager workers_;
};

/*
 * Carries out the core's option stores, its sound preview and its archive-edit hook; the
 * constructor builds the registry, workers, render cache and budget as members. Options are read
 * under optionLock_: a launch option comes from the hand-off map, else from "public.pin", while
 * the page's own options live only in the private store, whose privateChanged_ flag decides
 * whether the destructor saves it. Sound calls go to the SoundPort under soundLock_, and
 * IsOpenArchiveFile, asked by PlaySound and by the port's keep hook, compares a path's file
 * identity with the registry's current files.
 */
#include "host/core/ZANKaCore.h"

#include <algorithm>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "common/system/AppPath.h"

namespace {

constexpr char16_t kPublicOptionFile[] = u"public.pin";
constexpr char16_t kPrivateOptionFile[] = u"private.pin";
// The smallest hand-off a PinPack can be.
constexpr uint32_t kMinHandOffSize = 16;

}  // namespace

ZANKaCore::ZANKaCore(ZANKaCoreSettings settings)
    : programFolder_(settings.programFolder.empty() ? GetAppFolder() : std::move(settings.programFolder)),
      sound_(std::move(settings.sound)),
      renderBudgetWait_(settings.renderBudgetWait),
      renderBudget_(settings.renderBudget, [this] { return renderCache_.DropLeastRecent(); }),
      pictureMemory_(renderBudget_, renderBudgetWait_),
      renderCache_(std::move(settings.renderCacheClock), settings.renderCacheLimit),
      archives_(settings.archiveLockWait) {
  workers_.StartCleanup();
  if (sound_) {
    // Lets the port keep a marked file that became an open archive after its Play was accepted.
    sound_->KeepFilesWhere([this](const std::u16string& path) { return IsOpenArchiveFile(path); });
    sound_->Init();
  }
  publicStore_.LoadFile(programFolder_ + kPublicOptionFile);
  privateStore_.LoadFile(programFolder_ + kPrivateOptionFile);
}

ZANKaCore::~ZANKaCore() {
  // Shut down first, while archives are still registered, so the keep hook still protects their
  // files when the port deletes a marked file.
  ShutdownSound();
  workers_.Stop();
  workers_.WaitAll();
  archives_.CloseAllArchives();
  // Only what this instance changed: a second instance that stops at
  // start-up must not write back the copy it loaded over what the first one
  // saved meanwhile.
  if (privateChanged_) SaveOptions();
}

bool ZANKaCore::LoadServerOptions(const uint8_t* data, uint32_t size) {
  // Anything under 16 bytes is refused before Parse runs.
  if (data == nullptr || size < kMinHandOffSize) return false;
  PinPack handOff;
  if (handOff.Parse(data, size, PinPack::kManifestKey) != PinPack::kOk) return false;
  std::lock_guard lock(optionLock_);
  // Reached only after a successful parse, so a failed hand-off leaves the previous launch options
  // whole.
  serverOptions_.clear();
  for (const auto& [key, value] : handOff.GetEntries()) serverOptions_.emplace(key, value);
  return true;
}

bool ZANKaCore::GetServerOption(std::u16string_view key, std::u16string& value) {
  std::lock_guard lock(optionLock_);
  if (const auto it = serverOptions_.find(key); it != serverOptions_.end()) {
    value = it->second;
    return true;
  }
  // For example, a key missing from the hand-off but present in "public.pin" gets the public
  // value.
  if (publicStore_.HasKey(key)) {
    value = publicStore_.GetValue(key);
    return true;
  }
  value.clear();
  return false;
}

bool ZANKaCore::GetOption(std::u16string_view key, std::u16string& value) {
  std::lock_guard lock(optionLock_);
  if (privateStore_.HasKey(key)) {
    value = privateStore_.GetValue(key);
    return true;
  }
  value.clear();
  return false;
}

bool ZANKaCore::SetOption(std::u16string_view key, std::u16string_view value) {
  if (key.empty()) return false;
  std::lock_guard lock(optionLock_);
  // Returns before privateChanged_ is set, so an unchanged value never causes a save at
  // destruction.
  if (privateStore_.HasKey(key) && privateStore_.GetValue(key) == value) return true;
  privateStore_.GetValue(key) = value;
  privateChanged_ = true;
  return true;
}

bool ZANKaCore::SaveOptions() {
  std::lock_guard lock(optionLock_);
  privateStore_.SetHeaderWords(PinPack::kOptionFileKey);
  if (privateStore_.SaveFile(programFolder_ + kPrivateOptionFile) != PinPack::kOk) return false;
  // Cleared only after a successful write, so a failed save is tried again by the destructor.
  privateChanged_ = false;
  return true;
}

void ZANKaCore::ArchiveEdited(const LockedArchive& archive) {
  // The serial keys the cache's pictures, so only this registration's pictures are purged.
  if (archive) renderCache_.PurgeArchive(archive.serial());
}

bool ZANKaCore::IsOpenArchiveFile(const std::u16string& path) {
  const auto entry = IdentityOfEntry(path);
  // A path whose entry has no identity is not an open archive's file.
  if (!entry) return false;
  const std::vector<FileIdentity> open = archives_.Files();
  return std::find(open.begin(), open.end(), *entry) != open.end();
}

bool ZANKaCore::PlaySound(const char16_t* path, bool deleteAfter, bool loop) {
  if (path == nullptr) return false;
  // Checked before the sound lock is taken; the refusal plays nothing.
  if (deleteAfter && IsOpenArchiveFile(path)) {
    DebugPrintW("[INFO]playSound: {} is an archive open in the program; it is not removed after playing\n",
                std::u16string_view(path));
    return false;
  }
  std::lock_guard lock(soundLock_);
  return sound_ && sound_->Play(path, deleteAfter, loop);
}

bool ZANKaCore::StopSound() {
  std::lock_guard lock(soundLock_);
  // Without a player, nothing plays, so stopping counts as done.
  return !sound_ || sound_->Stop();
}

bool ZANKaCore::IsSoundPlaying() {
  std::lock_guard lock(soundLock_);
  return sound_ && sound_->IsPlaying();
}

bool ZANKaCore::ShutdownSound() {
  std::lock_guard lock(soundLock_);
  return !sound_ || sound_->Shutdown();
}

/*
 * Unpacks UI packs into an in-memory map from file names to shared byte buffers and serves lookups
 * from it. LoadPacks opens each pack with ZipItemReader, walks its directory by index and unpacks
 * each item into a KaMemStream of exactly the declared size. It keeps a running total of kept
 * bytes under kMaxTotalSize. The whole load runs under the map's lock, so a Find during a reload
 * waits for it. Read holds the lock only inside Find and copies from the shared buffer afterwards.
 * FindUiPacks fixes the load order, which decides which duplicate name wins.
 */
#include "host/uipack/UiResourceMap.h"

#include <algorithm>

#include "common/debug/DebugOutput.h"
#include "common/stream/KaMemStream.h"
#include "common/system/FolderTree.h"
#include "common/text/CodePage.h"
#include "host/uipack/ZipItemReader.h"

namespace {

// Joins folder and name with '/' unless folder is empty or already ends in a separator: "ui" with
// "a.zip" gives "ui/a.zip", and "ui/" gives the same.
std::u16string PackPath(std::u16string_view folder, const std::u16string& name) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + name;
}

}  // namespace

bool UiResourceMap::LoadPacks(const std::vector<std::u16string>& packs, std::u16string_view folder,
                              std::u16string_view password) {
  std::lock_guard lock(lock_);
  files_.clear();
  // A password with no form in the legacy code page is used as an empty one.
  const std::string narrowPassword = ToAnsiString(password).value_or(std::string());
  size_t total = 0;
  for (const std::u16string& pack : packs) {
    const std::u16string path = PackPath(folder, pack);
    uint32_t result = 0;
    const std::unique_ptr<ZipItemReader> reader = ZipItemReader::Open(path, narrowPassword, result);
    if (!reader) {
      DebugPrintW("UI pack {} cannot be opened ({:#x})", path, result);
      continue;
    }
    ZipItemReader::Item count;
    // Index -1 asks for the item count, which comes back in count.index.
    reader->GetItem(-1, count);
    for (int32_t index = 0; index < count.index; ++index) {
      ZipItemReader::Item item;
      // The directory is read in order: nothing past a damaged entry can be
      // found, so the pack ends there.
      if ((result = reader->GetItem(index, item)) != ZipItemReader::kOk) {
        DebugPrintW("UI pack {}: the directory is damaged at item {} ({:#x})", path, index, result);
        break;
      }
      // Checked before any memory is taken. GetItem caps item.size at UINT32_MAX, so an entry
      // declaring more than 4 GiB is skipped here too.
      if (item.size > ZipItemReader::kMaxItemSize || total + item.size > kMaxTotalSize) {
        DebugPrintW("UI pack {}: {} is too large ({} bytes)", path, item.name, item.size);
        continue;
      }
      KaMemStream bytes;
      uint8_t* target = nullptr;
      // An empty item needs no buffer: target stays null and UnzipItem gets length 0.
      if (item.size != 0 && (!bytes.SetSize(item.size) || (target = bytes.Lock(0, item.size, kLockWrite)) == nullptr)) {
        DebugPrintW("UI pack {}: no memory for {}", path, item.name);
        continue;
      }
      result = reader->UnzipItem(index, target, item.size);
      bytes.Unlock();
      // The buffer has exactly the declared size, so an item that does not end
      // there is not what its entry says.
      if (result != ZipItemReader::kOk) {
        DebugPrintW("UI pack {}: {} skipped ({:#x})", path, item.name, result);
        continue;
      }
      total += item.size;
      auto stored = std::make_shared<const SharedBytes>(std::move(bytes));
      if (const auto it = files_.find(item.name); it != files_.end()) {
        // The replaced file's bytes stop counting toward the total, so a name repeated across
        // packs is counted once.
        total -= it->second->size();
        it->second = std::move(stored);
      } else {
        files_.emplace(std::move(item.name), std::move(stored));
      }
    }
  }
  return !files_.empty();
}

bool UiResourceMap::Read(std::u16string_view name, KaIStream& destination) const {
  if (!destination.Open()) return false;
  const SharedBytesPtr file = Find(name);
  if (!file) return false;
  // The cast to uint32_t keeps every size, since stored sizes never exceed kMaxItemSize.
  if (!destination.Clear() || (file->size() != 0 && !destination.Write(file->data(), static_cast<uint32_t>(file->size()))))
    return false;
  return destination.Seek(0, kSeekBegin);
}

SharedBytesPtr UiResourceMap::Find(std::u16string_view name) const {
  std::lock_guard lock(lock_);
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second;
}

size_t UiResourceMap::Count() const {
  std::lock_guard lock(lock_);
  return files_.size();
}

std::vector<std::u16string> FindUiPacks(std::u16string_view folder, std::u16string_view pattern) {
  std::vector<std::u16string> packs;
  ListFilesRecursive(folder, pattern, packs);
  // Names equal without case, such as "a.zip" and "A.zip", fall back to comparing code units. That
  // makes the order total and independent of the order the files were listed in.
  std::sort(packs.begin(), packs.end(), [](const std::u16string& a, const std::u16string& b) {
    const NoCaseLessW less;
    if (less(a, b)) return true;
    if (less(b, a)) return false;
    return a < b;
  });
  return packs;
}

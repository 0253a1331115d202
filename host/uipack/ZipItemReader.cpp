/*
 * Reads UI pack zips: minizip walks the central directory and hands out each item's stored bytes
 * raw. The code here decrypts the traditional zip encryption, inflates with zlib and checks the
 * size and CRC-32 itself. Open checks the file, opens it close-on-exec and bounds the item count
 * the end record claims. GetItem and UnzipItem both go through Select, which steps minizip's
 * single current-item position forward and rewinds only for an earlier index, so reading items in
 * ascending order costs one step each. State owns the minizip handle, the password and that count,
 * which shrinks once a directory step fails.
 */
#include "host/uipack/ZipItemReader.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "common/system/NativePath.h"
#include "common/text/Utf.h"

namespace {

// Flag bits of an entry's general-purpose field and the compression method numbers from the zip
// format.
constexpr unsigned kFlagEncrypted = 0x1;
constexpr unsigned kFlagDataDescriptor = 0x8;
constexpr unsigned kFlagStrongEncryption = 0x40;
constexpr unsigned kMethodStored = 0;
constexpr unsigned kMethodDeflated = 8;
constexpr uint32_t kEncryptionHeaderSize = 12;
// Deflate cannot shrink data by more than about 1032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Stored bytes are read and decrypted in pieces of at most this size, so the read buffer stays at
// 64 KiB plus one byte whatever the item's size.
constexpr uint32_t kReadChunk = 64 * 1024;
// The fixed part of an item's entry in the zip's directory.
constexpr uint64_t kMinDirectoryEntry = 46;

// Opens the pack close-on-exec, so its descriptor never reaches a child.
voidpf OpenCloseOnExec(voidpf, const void* path, int) { return std::fopen(static_cast<const char*>(path), "rbe"); }

// The traditional zip encryption (PKWARE): three keys stirred by every plain
// byte.
class ZipCrypto {
 public:
  // The three keys start from fixed constants and are stirred by each password byte in turn.
  explicit ZipCrypto(const std::string& password) : table_(get_crc_table()) {
    for (unsigned char c : password) Update(c);
  }

  void Decrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      // The keystream byte depends only on keys_[2], and the keys are then stirred with the
      // decrypted byte. Decryption must therefore run over an item's bytes strictly in order,
      // header first.
      const uint32_t temp = (keys_[2] | 2) & 0xFFFF;
      data[i] ^= static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
      Update(data[i]);
    }
  }

 private:
  uint32_t Crc(uint32_t crc, uint8_t byte) const { return table_[(crc ^ byte) & 0xFF] ^ (crc >> 8); }
  void Update(uint8_t plain) {
    keys_[0] = Crc(keys_[0], plain);
    // The multiply and add wrap modulo 2^32 in unsigned arithmetic, as the key schedule expects.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }

  const z_crc_t* table_;
  std::array<uint32_t, 3> keys_{0x12345678u, 0x23456789u, 0x34567890u};
};

// Drops what would put a name outside its pack's folder: drive prefixes,
// leading separators and everything up to a parent step, until none is left.
std::u16string CleanItemName(std::u16string name) {
  static constexpr std::u16string_view kParentSteps[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
  // Repeats until a pass removes nothing. "C:\x\..\y.htm" loses "C:", then the leading '\', then
  // "x\..\", leaving "y.htm".
  for (;;) {
    if (name.size() >= 2 && name[1] == u':') {
      name.erase(0, 2);
      continue;
    }
    if (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) {
      name.erase(0, 1);
      continue;
    }
    bool cut = false;
    for (std::u16string_view step : kParentSteps) {
      const size_t at = name.find(step);
      if (at == std::u16string::npos) continue;
      name.erase(0, at + step.size());
      cut = true;
      break;
    }
    if (!cut) return name;
  }
}

}  // namespace

struct ZipItemReader::State {
  unzFile zip = nullptr;
  std::string password;
  uint64_t fileSize = 0;
  // The number of indexes Select accepts; lowered when the directory turns out to end early.
  int32_t count = 0;
  int32_t current = -1;  // the zip's current item, -1 before the first

  ~State() {
    if (zip != nullptr) unzClose(zip);
  }
};

ZipItemReader::ZipItemReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

ZipItemReader::~ZipItemReader() = default;

std::unique_ptr<ZipItemReader> ZipItemReader::Open(const std::u16string& path, const std::string& password,
                                                   uint32_t& result) {
  result = kCannotOpen;
  const std::string native = NativePath(path);
  auto state = std::make_unique<State>();
  struct stat file {};
  // Only a regular file is opened; its size later bounds both the item count and each item's
  // compressed size.
  if (::stat(native.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return nullptr;
  state->fileSize = static_cast<uint64_t>(file.st_size);
  zlib_filefunc64_def files;
  fill_fopen64_filefunc(&files);
  // Only minizip's open function is replaced; its other stdio functions are kept.
  files.zopen64_file = OpenCloseOnExec;
  state->zip = unzOpen2_64(native.c_str(), &files);
  if (state->zip == nullptr) return nullptr;
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(state->zip, &info) != UNZ_OK) return nullptr;
  // The end record's count is only a claim: the directory cannot hold more
  // items than the file has room for (nor more than an index can name).
  state->count = static_cast<int32_t>(
      std::min<uint64_t>({info.number_entry, state->fileSize / kMinDirectoryEntry, uint64_t{INT32_MAX}}));
  state->password = password;
  result = kOk;
  return std::unique_ptr<ZipItemReader>(new ZipItemReader(std::move(state)));
}

uint32_t ZipItemReader::Select(int32_t index) {
  if (index < 0 || index >= state_->count) return kBadArgument;
  if (index == state_->current) return kOk;
  // minizip only steps forward, so an earlier index, or the first selection after opening or after
  // a failed step, restarts from the first item.
  if (index < state_->current || state_->current < 0) {
    if (unzGoToFirstFile(state_->zip) != UNZ_OK) {
      // With the first item unreachable, no index is accepted any more.
      state_->count = 0;
      return kDamagedEntry;
    }
    state_->current = 0;
  }
  while (state_->current < index) {
    if (unzGoToNextFile(state_->zip) != UNZ_OK) {
      // The directory ends here, whatever its end record says: the items
      // past this one are never searched for again.
      state_->count = state_->current + 1;
      // -1 makes the next Select start again from the first item instead of relying on where the
      // failed step left the handle.
      state_->current = -1;
      return kDamagedEntry;
    }
    ++state_->current;
  }
  return kOk;
}

uint32_t ZipItemReader::GetItem(int32_t index, Item& item) {
  // Cleared first, so a failing call leaves an empty item.
  item = Item{};
  if (index == -1) {
    item.index = state_->count;
    return kOk;
  }
  if (const uint32_t selected = Select(index); selected != kOk) return selected;
  unz_file_info64 info{};
  // This first call only learns the name's length; the second reads the name into a buffer one
  // byte longer, for the terminator.
  if (unzGetCurrentFileInfo64(state_->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kDamagedEntry;
  std::vector<char> name(info.size_filename + 1);
  if (unzGetCurrentFileInfo64(state_->zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                              0) != UNZ_OK)
    return kDamagedEntry;
  std::u16string wide = Utf8ToWide(std::string_view(name.data(), info.size_filename));
  // Cut before cleaning, so the cleaned name may end up shorter still.
  if (wide.size() > kMaxNameLength) wide.resize(kMaxNameLength);
  item.index = index;
  item.name = CleanItemName(std::move(wide));
  // A declared size above 4 GiB becomes UINT32_MAX, far above kMaxItemSize, so callers reject it
  // instead of seeing a wrapped value.
  item.size = info.uncompressed_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(info.uncompressed_size);
  return kOk;
}

uint32_t ZipItemReader::UnzipItem(int32_t index, uint8_t* buffer, uint32_t length) {
  if (const uint32_t selected = Select(index); selected != kOk) return selected;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(state_->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kDamagedEntry;

  // Refuse what no honest entry declares, before anything is allocated or read.
  const bool encrypted = (info.flag & kFlagEncrypted) != 0;
  // An encrypted item's stored bytes begin with a 12-byte header that is not part of its data.
  const uint64_t header = encrypted ? kEncryptionHeaderSize : 0;
  if ((info.flag & kFlagStrongEncryption) != 0 || info.compressed_size > state_->fileSize ||
      info.compressed_size < header || info.uncompressed_size > kMaxItemSize)
    return kDamagedEntry;
  const uint64_t dataSize = info.compressed_size - header;
  // Stored data must be exactly as long as declared. Deflated data may declare at most 1032 times
  // its stored size plus 64, so 1000 stored bytes allow 1032064. Any other method is refused.
  if (info.compression_method == kMethodStored ? info.uncompressed_size != dataSize
      : info.compression_method == kMethodDeflated ? info.uncompressed_size > dataSize * kMaxDeflateRatio + 64
                                                   : true)
    return kDamagedEntry;
  // Past the header check, failures of an encrypted item are reported as a wrong password. A wrong
  // password passes that one-byte check once in 256 times and then yields garbage.
  const uint32_t failed = encrypted ? kWrongPassword : kDamagedData;

  int method = 0;
  int level = 0;
  // raw = 1: minizip neither decrypts nor inflates, so every byte passes through the checks below.
  if (unzOpenCurrentFile2(state_->zip, &method, &level, 1) != UNZ_OK) return kBadExtraField;
  // Closes the item on every return below.
  struct CloseItem {
    unzFile zip;
    ~CloseItem() { unzCloseCurrentFile(zip); }
  } closeItem{state_->zip};

  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kReadChunk, info.compressed_size) + 1));
  uint64_t left = info.compressed_size;
  // A short read means the stored bytes end before their declared size.
  auto readChunk = [&](uint32_t size) -> bool {
    return unzReadCurrentFile(state_->zip, chunk.data(), size) == static_cast<int>(size);
  };

  ZipCrypto crypto(state_->password);
  if (encrypted) {
    if (!readChunk(kEncryptionHeaderSize)) return kDamagedData;
    left -= kEncryptionHeaderSize;
    crypto.Decrypt(chunk.data(), kEncryptionHeaderSize);
    // The header's last byte, once decrypted, must equal the CRC's top byte. When the sizes and
    // CRC follow the data (flag bit 3), it must equal the second byte of the entry's dosDate
    // instead.
    const uint8_t check = (info.flag & kFlagDataDescriptor) != 0 ? static_cast<uint8_t>(info.dosDate >> 8)
                                                                   : static_cast<uint8_t>(info.crc >> 24);
    if (chunk[kEncryptionHeaderSize - 1] != check) return kWrongPassword;
  }

  z_stream z{};
  const bool deflated = info.compression_method == kMethodDeflated;
  // Negative window bits select raw deflate, with no zlib header or trailer, as zip stores it.
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) return kDamagedData;
  struct EndInflate {
    z_stream* z;
    ~EndInflate() {
      if (z != nullptr) inflateEnd(z);
    }
  } endInflate{deflated ? &z : nullptr};

  uint64_t written = 0;
  // A stored item with no bytes is already complete; a deflated item must still reach its end
  // marker.
  bool ended = !deflated && left == 0;
  uLong crc = crc32(0, nullptr, 0);
  while (left > 0 && !ended) {
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, left));
    if (!readChunk(size)) return failed;
    left -= size;
    if (encrypted) crypto.Decrypt(chunk.data(), size);
    if (!deflated) {
      // Copies only what still fits. If the piece holds more, the item is longer than the buffer,
      // and kBufferFull is returned with the buffer filled.
      const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(size, length - written));
      std::copy(chunk.data(), chunk.data() + room, buffer + written);
      crc = crc32(crc, buffer + written, room);
      written += room;
      if (room < size) return kBufferFull;
      ended = left == 0;
      continue;
    }
    z.next_in = chunk.data();
    z.avail_in = size;
    while (z.avail_in > 0 && !ended) {
      // Once the buffer is full, one more byte of room tells whether the item goes on.
      uint8_t probe = 0;
      const bool full = written == length;
      z.next_out = full ? &probe : buffer + written;
      z.avail_out = full ? 1 : static_cast<uInt>(length - written);
      const uInt room = z.avail_out;
      const int status = inflate(&z, Z_NO_FLUSH);
      const uInt produced = room - z.avail_out;
      // Any output past the buffer's end means the item is longer than length.
      if (full && produced != 0) return kBufferFull;
      if (!full) {
        crc = crc32(crc, buffer + written, produced);
        written += produced;
      }
      if (status == Z_STREAM_END) {
        ended = true;
      } else if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
        return failed;
      }
    }
  }
  // All three must hold: the stream ended, gave exactly the declared size and matched the CRC. An
  // item that inflates to fewer bytes than declared fails here.
  if (!ended || written != info.uncompressed_size || crc != info.crc) return failed;
  return kOk;
}

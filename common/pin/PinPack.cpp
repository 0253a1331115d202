/*
 * Reads and writes the scrambled, checked settings container. Parse tests the length, letters and
 * version, rebuilds the 256-byte key table from the caller's key and verifies the header check
 * over the unscrambled flag bytes. It then unscrambles and checks the body, decompresses it within
 * a bound when flagged, and hands it to ReadEntryList. Serialize runs the same steps backwards
 * with the table rebuilt from key, and Save wraps it so a replace routine writes the image and
 * re-reads it through a separate PinPack. Failures keep their reason in error_ through Fail;
 * successes clear it through Succeed.
 */
#include "common/pin/PinPack.h"

#include <cstring>
#include <utility>

#include "common/path/ConfinedReplace.h"
#include "common/replace/OpenFileStream.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kCheckSeed = 0x4B92E05D;
constexpr uint8_t kMagic[3] = {'P', 'I', 'N'};

// Little-endian read of four bytes; each caller has made sure four bytes remain at p.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteU32(KaIStream& out, uint32_t v) {
  uint8_t bytes[4];
  PutU32(bytes, v);
  return out.Write(bytes, sizeof bytes);
}

// Writes the unit count as a u32, then each unit low byte first; text whose doubled length would
// exceed kStreamRest is refused before anything is written.
bool WriteText(KaIStream& out, const std::u16string& text) {
  if (text.size() > kStreamRest / 2) return false;
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return WriteU32(out, static_cast<uint32_t>(text.size())) &&
         out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Reads a whole container file into out. 0, or the result code with the
// reason in error.
int ReadContainerFile(const std::u16string& path, KaMemStream& out, std::string& error) {
  KaIFileStream in(path);
  // A file that cannot be opened gives kNoData, with OpenFileStream putting its reason in error.
  if (!OpenFileStream(in, error)) return PinPack::kNoData;
  const uint32_t size = in.GetSize();
  // The size is tested before any reading, so a file larger than any container is never loaded
  // into memory.
  if (size < kHeaderSize || size > PinPack::kMaxContainerSize) {
    error = WideToUtf8(path) + (size < kHeaderSize ? " is too short" : " is too large") + " to be an option file";
    return PinPack::kBadFormat;
  }
  if (!in.ReadTo(out, size)) {
    error = in.LastError();
    return PinPack::kNoData;
  }
  return PinPack::kOk;
}

}  // namespace

// The table starts as that of key 0, matching the default value of key.
PinPack::PinPack() { BuildKeyTable(key); }

void PinPack::SetHeaderWords(uint32_t containerKey) {
  version = 1;
  key = containerKey;
  flags = kFlagCompressed;
}

int PinPack::Fail(int result, std::string reason) {
  error_ = std::move(reason);
  return result;
}

int PinPack::Succeed() {
  error_.clear();
  return kOk;
}

void PinPack::BuildKeyTable(uint32_t containerKey) {
  // Each table byte is the low byte of x after eight more shift steps, so all 256 entries come
  // from one running state seeded from the key, and the same key always yields the same table.
  uint32_t x = (containerKey + 0x3A61D4C9u) ^ 0x5F08B273u;
  for (uint8_t& entry : table_) {
    for (int bit = 0; bit < 8; ++bit) {
      if (x & 1) x ^= 0xDB710641u;
      x = (x >> 1) | (x & 0x80000000u);  // arithmetic shift: the sign bit stays
    }
    entry = static_cast<uint8_t>(x);
  }
}

uint32_t PinPack::CheckValue(const uint8_t* data, uint32_t length) const {
  uint32_t h = kCheckSeed;
  // The table is indexed by the low byte of h XORed with the data byte, so the check value depends
  // on the key as well as on the data.
  for (uint32_t i = 0; i < length; ++i) h = (h << 8) ^ table_[(data[i] ^ h) & 0xFF];
  return h;
}

void PinPack::Scramble(uint8_t* data, uint32_t length) const {
  // Byte i uses table entry i & 0xFF, so the pattern repeats every 256 bytes: bytes 0 and 256 are
  // XORed with the same entry.
  for (uint32_t i = 0; i < length; ++i) data[i] ^= table_[i & 0xFF];
}

uint32_t PinPack::DecodeBody(uint8_t* data, uint32_t length) const {
  Scramble(data, length);
  return CheckValue(data, length);
}

int PinPack::Parse(const uint8_t* data, uint32_t length, uint32_t containerKey) {
  if (!data) return Fail(kNoData, "no data");
  if (length < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return Fail(kBadFormat, "not an option container");
  if (length > kMaxContainerSize) return Fail(kBadFormat, "too large to be an option container");
  version = data[3];
  if (version == 0) return Fail(kBadVersion, "option container of version 0");
  // From here on every failure leaves an empty map and section, while an earlier failure leaves
  // both as they were.
  entries_.clear();
  section_.clear();
  key = containerKey;
  BuildKeyTable(key);

  uint8_t flagBytes[4];
  // The flags are stored XORed with table bytes 0 to 3, and the header check covers the plain
  // bytes, so a wrong key fails here with kCheckMismatch before the body is touched.
  for (int i = 0; i < 4; ++i) flagBytes[i] = data[8 + i] ^ table_[i];
  if (CheckValue(flagBytes, sizeof flagBytes) != ReadU32(data + 4))
    return Fail(kCheckMismatch, "the option container's header check fails (wrong key or damaged)");
  flags = ReadU32(flagBytes);
  // A container of exactly the header is empty, and its body check word is never looked at.
  if (length == kHeaderSize) return Succeed();

  KaMemStream body;
  if (!body.Write(data + kHeaderSize, length - kHeaderSize)) return Fail(kNoData, "out of memory");
  // The body is unscrambled in the copy held by body, so the caller's data stays unchanged.
  if (DecodeBody(body.Data(), body.GetSize()) != ReadU32(data + 12))
    return Fail(kCheckMismatch, "the option container's body check fails (damaged)");
  if (flags & kFlagCompressed) {
    // Uncompress is given the bound so it stops rather than growing past it; an empty result is
    // refused next, since a valid list holds at least its count.
    if (!body.Uncompress(kMaxEntryListSize))
      return Fail(kBadFormat, "the option container's body does not decode, or decodes to too much");
    if (body.GetSize() == 0) return Fail(kBadFormat, "the option container's body decodes to nothing");
  } else if (body.GetSize() > kMaxEntryListSize) {
    return Fail(kBadFormat, "the option container's entry list is too large");
  }
  return ReadEntryList(body.Data(), body.GetSize());
}

int PinPack::ReadEntryList(const uint8_t* list, uint32_t length) {
  uint32_t pos = 0;
  const auto number = [&](uint32_t& value) {
    // pos never passes length, so length - pos cannot wrap; fewer than four remaining bytes make
    // the read fail.
    if (length - pos < 4) return false;
    value = ReadU32(list + pos);
    pos += 4;
    return true;
  };
  const auto text = [&](std::u16string& out) {
    uint32_t units = 0;
    // The product is taken in 64 bits: for units 0xFFFFFFFF, 2 * units in 32 bits would wrap to
    // 0xFFFFFFFE and could slip past the test.
    if (!number(units) || uint64_t{units} * 2 > length - pos) return false;
    out.resize(units);
    // Each unit is put together from two bytes, low first; units are not validated, so lone
    // surrogates pass through as they are.
    for (uint32_t i = 0; i < units; ++i, pos += 2) out[i] = static_cast<char16_t>(list[pos] | list[pos + 1] << 8);
    return true;
  };
  uint32_t count = 0;
  // Every entry takes at least its two lengths, so a count larger than the
  // list can hold is refused before anything is built.
  if (!number(count) || count > (length - pos) / 8)
    return Fail(kBadFormat, "the option container's entry count runs past its end");
  Entries parsed;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string name, value;
    if (!text(name) || !text(value)) return Fail(kBadFormat, "an option container entry runs past its end");
    // Assigning by key lets a later duplicate replace an earlier one.
    parsed[std::move(name)] = std::move(value);
  }
  // The entries are moved in only once the whole list has been read, so a malformed list leaves
  // the map Parse emptied.
  entries_ = std::move(parsed);
  return Succeed();
}

int PinPack::LoadFile(const std::u16string& path, uint32_t containerKey) {
  KaMemStream content;
  // ReadContainerFile writes its reason straight into error_, so a read failure needs no Fail
  // call.
  const int read = ReadContainerFile(path, content, error_);
  if (read != kOk) return read;
  return Parse(content.Data(), content.GetSize(), containerKey);
}

int PinPack::Serialize(KaIStream& dst) {
  // Only the low byte of version is stored, so a version of 0x100 would read back as 0, which
  // Parse refuses.
  if ((version & 0xFF) == 0) return Fail(kNoData, "an option container of version 0 cannot be read back");
  // The table is rebuilt because key may have been set directly since the last Parse or
  // BuildKeyTable.
  BuildKeyTable(key);
  KaMemStream body;
  uint32_t written = 0;
  // A placeholder count is written first and overwritten after the loop, because entries with an
  // empty name are skipped and the real count is known only then.
  bool ok = WriteU32(body, 0);
  for (const auto& [name, value] : entries_) {
    if (!ok) break;
    if (name.empty()) continue;
    ok = WriteText(body, name) && WriteText(body, value);
    ++written;
  }
  // Seeking to the start and writing four bytes overwrites the placeholder in place, leaving the
  // entries after it.
  ok = ok && body.Seek(0, kSeekBegin) && WriteU32(body, written);
  if (!ok) return Fail(kNoData, "the option container is too large");
  if ((flags & kFlagCompressed) && !body.Compress()) return Fail(kNoData, "cannot compress the option container");

  // The body check covers the compressed but still plain bytes, taken before scrambling, which is
  // what Parse checks after unscrambling.
  const uint32_t bodyCheck = CheckValue(body.Data(), body.GetSize());
  Scramble(body.Data(), body.GetSize());
  uint8_t header[kHeaderSize];
  uint8_t flagBytes[4];
  PutU32(flagBytes, flags);
  // The version's low byte lands in header byte 3, where Parse reads it.
  PutU32(header, (version << 24) | 0x4E4950u);
  PutU32(header + 4, CheckValue(flagBytes, sizeof flagBytes));
  for (int i = 0; i < 4; ++i) header[8 + i] = flagBytes[i] ^ table_[i];
  PutU32(header + 12, bodyCheck);
  if (!dst.Write(header, sizeof header) || !dst.Write(body.Data(), body.GetSize()))
    return Fail(kNoData, "cannot write the option container");
  return Succeed();
}

int PinPack::SaveFile(const std::u16string& path) {
  // SaveFile and SaveFileBeneath differ only in the replace routine they pass to Save.
  return Save([&](const FileWriter& write, const FileVerifier& verify, std::string* error) {
    return ReplaceFileSafely(path, write, verify, error);
  });
}

int PinPack::SaveFileBeneath(const ConfinedFolder& root, const ConfinedTarget& target) {
  return Save([&](const FileWriter& write, const FileVerifier& verify, std::string* error) {
    return ReplaceBeneath(root, target, write, verify, error);
  });
}

int PinPack::Save(const std::function<bool(const FileWriter&, const FileVerifier&, std::string*)>& replace) {
  KaMemStream image;
  const int built = Serialize(image);
  if (built != kOk) return built;
  const uint8_t* bytes = image.Data();
  const uint32_t size = image.GetSize();
  // The writer captures the image's bytes by pointer, so image must outlive the call to replace,
  // which it does as a local of this call.
  const auto write = [&](KaBaseFileStream& out, std::string&) { return out.Write(bytes, size); };
  // The check reads the written file, compares it byte for byte with the image and parses it with
  // the same key through a separate PinPack, so this object's entries and error are untouched by
  // it.
  const auto verify = [&](const std::u16string& written, std::string& why) {
    KaMemStream back;
    if (ReadContainerFile(written, back, why) != kOk) return false;
    if (back.GetSize() != size || std::memcmp(back.Data(), bytes, size) != 0) {
      why = "the saved option file differs from what was written";
      return false;
    }
    PinPack reread;
    if (reread.Parse(back.Data(), size, key) != kOk) {
      why = "the saved option file does not read back: " + reread.LastError();
      return false;
    }
    return true;
  };
  // A failing replace has left its reason in error_, which it received by pointer.
  if (!replace(write, verify, &error_)) return kNoData;
  return kOk;
}

bool PinPack::HasKey(std::u16string_view name) const {
  // The section prefix is prepended, so entries are stored under their whole key; count looks up
  // without inserting.
  std::u16string full = section_;
  full += name;
  return entries_.count(full) != 0;
}

std::u16string& PinPack::GetValue(std::u16string_view name) {
  std::u16string full = section_;
  full += name;
  // operator[] inserts an empty value when the key is missing and returns a reference the caller
  // can assign through.
  return entries_[std::move(full)];
}

void PinPack::Clear() {
  entries_.clear();
  section_.clear();
  version = 1;
  key = 0;
  flags = kFlagCompressed;
}

void PinPack::MergeFrom(const PinPack& other) {
  // Merging a container into itself changes nothing, and the early return avoids iterating a map
  // while assigning into it.
  if (&other == this) return;
  for (const auto& [name, value] : other.entries_)
    if (!name.empty()) entries_[name] = value;
}

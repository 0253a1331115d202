#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaIStream.h"

class ConfinedFolder;
struct ConfinedTarget;

// The container of named settings: an ordered map from wide keys to wide
// values, stored scrambled with a 32-bit key, guarded by check values and
// optionally zlib-compressed. It is the format of "public.pin", "private.pin",
// the Launcher's manifest and the manifest handed to the main program.
//
// Layout (little-endian): "PIN", version byte, header check (u32, over the 4
// plain flag bytes), flags (u32, XORed with key-table bytes 0..3), body check
// (u32, over the plain body), body (byte i XORed with key-table byte i mod 256).
// The plain body is the entry list, zlib-compressed when flags bit 0 is set:
// u32 count, then count times (u32 key length in UTF-16 units, key UTF-16LE,
// u32 value length, value UTF-16LE). A 16-byte header alone is an empty
// container.
//
// Reading is bounded: a decoded entry list larger than kMaxEntryListSize, or
// counts and lengths that run past the end of the list, are refused as a bad
// format (-2) and leave the map empty; nothing read from the input makes the
// reader allocate more than a small multiple of that bound.
class PinPack {
 public:
  // The key of "public.pin" and "private.pin" (and of LoadFile by default).
  static constexpr uint32_t kOptionFileKey = 0x5C3E8A17;
  // The key of the Launcher's manifest and of the manifest handed over at start.
  static constexpr uint32_t kManifestKey = 0x71D4B26E;
  // Flags bit 0: the body is zlib-compressed.
  static constexpr uint32_t kFlagCompressed = 0x1;
  // The largest entry list (after decoding) a reader accepts.
  static constexpr uint32_t kMaxEntryListSize = 16u << 20;
  // The largest container a reader accepts: the header and a largest entry
  // list, stored or compressed (zlib adds at most a few bytes per 16 KiB).
  static constexpr uint32_t kMaxContainerSize = 16 + kMaxEntryListSize + (kMaxEntryListSize >> 10) + 1024;

  // Results of Parse, LoadFile, Serialize and SaveFile.
  enum Result : int {
    kOk = 0,
    kNoData = -1,       // null data, a file that cannot be opened, read or written
    kBadFormat = -2,    // too short, wrong letters, a body that does not decode
    kBadVersion = -3,   // version byte 0
    kCheckMismatch = -4 // a check value does not match (a wrong key, damage)
  };

  using Entries = std::map<std::u16string, std::u16string>;

  // Header words a writer sets before saving. Callers that save set them with
  // SetHeaderWords; a loaded container keeps the ones it was read with.
  uint32_t version = 1;
  uint32_t key = 0;
  uint32_t flags = kFlagCompressed;

  // Empty map and prefix, version 1, key 0, flags 1, key table of key 0.
  PinPack();

  // Sets version 1, the given key and flags 1 (compressed), as every writer
  // of the program's containers does before saving.
  void SetHeaderWords(uint32_t containerKey);

  // Loads the container from memory with the given key. 0 on success;
  // kNoData for null data; kBadFormat when shorter than 16 bytes or larger
  // than kMaxContainerSize, the letters are wrong, the body does not decode
  // (or decodes to nothing) or the entry list is malformed; kBadVersion for
  // version 0; kCheckMismatch when a check value does not match. From the
  // version test on, version is updated; after it the map and prefix are
  // emptied and key and the key table are those given, so a failure leaves
  // an empty map. A later entry with the same key replaces an earlier one.
  int Parse(const uint8_t* data, uint32_t length, uint32_t containerKey);

  // Reads the whole file (opened read-only and exclusive) and parses it with
  // the given key. kNoData when it cannot be opened or read; kBadFormat when
  // it is shorter than 16 bytes or larger than a container can be.
  int LoadFile(const std::u16string& path, uint32_t containerKey = kOptionFileKey);

  // Writes the container to dst at its position: entries in key order, those
  // with an empty key left out. 0 on success; kNoData when dst refuses a
  // write (dst may then hold part of it) or the content cannot be built (a
  // version whose low byte is 0, an entry list of 4 GiB or more).
  int Serialize(KaIStream& dst);

  // Replaces the file at path with the serialized container, safely: the new
  // content is written to a temporary file in the same folder, synced, read
  // back and parsed, and only then renamed over the old file (see
  // common/replace/ReplaceFileSafely.h). 0 on success; kNoData on any
  // failure, in which case the old file (if any) is untouched.
  int SaveFile(const std::u16string& path);
  // SaveFile for the file at target beneath root, reached without following
  // a symbolic link; a link at its name is replaced, not written through
  // (common/path/ConfinedReplace.h).
  int SaveFileBeneath(const ConfinedFolder& root, const ConfinedTarget& target);

  // Whether an entry for prefix + key exists; inserts nothing.
  bool HasKey(std::u16string_view name) const;
  // The value of prefix + key, inserting an empty value when there is none.
  std::u16string& GetValue(std::u16string_view name);

  // The section prefix put before every key that HasKey and GetValue take.
  void SetSection(std::u16string_view section) { section_ = section; }
  const std::u16string& Section() const { return section_; }
  // Empties map and prefix and sets version 1, key 0, flags 1 (the key table
  // stays; Serialize rebuilds it).
  void Clear();
  // Copies every entry of other whose key is not empty into this container
  // under the same key (no prefix added); other entries stay.
  void MergeFrom(const PinPack& other);

  const Entries& GetEntries() const { return entries_; }

  // Fills the key table from a container key.
  void BuildKeyTable(uint32_t containerKey);
  // Removes the body scrambling from length bytes in place and returns the
  // check value of the plain bytes.
  uint32_t DecodeBody(uint8_t* data, uint32_t length) const;

  // Why the last Parse, LoadFile, Serialize or SaveFile failed.
  const std::string& LastError() const { return error_; }

 private:
  // Serializes the container and has replace put it in place, with the
  // writer of its bytes and the check that reads them back.
  int Save(const std::function<bool(const FileWriter&, const FileVerifier&, std::string*)>& replace);
  int Fail(int result, std::string reason);
  int Succeed();
  uint32_t CheckValue(const uint8_t* data, uint32_t length) const;
  // XORs byte i with key-table byte i mod 256 (its own inverse).
  void Scramble(uint8_t* data, uint32_t length) const;
  int ReadEntryList(const uint8_t* list, uint32_t length);

  Entries entries_;
  std::u16string section_;
  std::array<uint8_t, 256> table_{};
  std::string error_;
};

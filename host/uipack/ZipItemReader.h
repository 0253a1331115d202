#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Reads the items of one zip file (a UI pack): the zip's directory through
// minizip, each item's bytes raw, decrypted here when they carry the
// traditional zip encryption, inflated and checked against their CRC-32.
//
// Nothing in the zip can make the reader allocate or read without limit: an
// item's declared size is checked against kMaxItemSize and against what its
// stored bytes can inflate to before anything is allocated, and every read
// stays within the item's stored bytes.
class ZipItemReader {
 public:
  // Result codes.
  static constexpr uint32_t kOk = 0;
  static constexpr uint32_t kCannotOpen = 0x200;      // no such file, or not a zip
  static constexpr uint32_t kBufferFull = 0x600;      // the buffer is full and more data remains
  static constexpr uint32_t kDamagedEntry = 0x700;    // the item's directory entry is damaged
  static constexpr uint32_t kBadExtraField = 0x800;   // the item's local header cannot be read
  static constexpr uint32_t kWrongPassword = 0x1000;  // the password does not decrypt the item
  static constexpr uint32_t kBadArgument = 0x10000;   // an index outside the items
  static constexpr uint32_t kDamagedData = 0x5000000; // the item's bytes do not inflate to what it declares

  // The largest item the reader unpacks.
  static constexpr uint32_t kMaxItemSize = 64u << 20;
  // The longest item name kept, in UTF-16 units.
  static constexpr size_t kMaxNameLength = 259;

  struct Item {
    int32_t index = 0;   // for index -1: the number of items
    std::u16string name; // cleaned (see GetItem)
    uint32_t size = 0;   // uncompressed size
  };

  // Opens the zip at path (an existing file, read only). password: the
  // narrow password bytes; empty means none. Null with the code in result
  // when the file cannot be opened or is not a zip.
  static std::unique_ptr<ZipItemReader> Open(const std::u16string& path, const std::string& password,
                                             uint32_t& result);
  ~ZipItemReader();
  ZipItemReader(const ZipItemReader&) = delete;
  ZipItemReader& operator=(const ZipItemReader&) = delete;

  // The item at index (central directory order); index -1 gives the number of
  // items in item.index: what the zip's end record says, but never more than
  // the file has room for, and once a step through the directory has failed
  // (kDamagedEntry), the items before that step. Indexes past it are then
  // kBadArgument: a directory that claims more items than it holds is walked
  // once, never searched again from its start. The stored UTF-8 name becomes
  // at most kMaxNameLength UTF-16 units and is then cleaned, repeatedly: a
  // drive prefix (a character and ':') and a leading '\' or '/' are dropped,
  // and everything up to the first parent step ("\..\", "\../", "/../",
  // "/..\") is dropped, so a name that climbs out of its folder keeps only
  // what follows its last parent step.
  uint32_t GetItem(int32_t index, Item& item);

  // Unpacks the item at index into buffer: kOk when the whole item fits in
  // length bytes (the bytes past it are left alone), kBufferFull when the
  // buffer was filled and more remains (then the item's CRC was not
  // checked). kWrongPassword when the encryption header's check byte does
  // not match the password, or when an encrypted item's bytes fail to
  // inflate or to match their CRC (a wrong password passes the one-byte
  // check once in 256 times); kDamagedData for the same failures of an item
  // that is not encrypted; kDamagedEntry when the directory entry cannot be
  // right (a method other than stored and deflate, sizes no stored data can
  // give, an item larger than kMaxItemSize).
  uint32_t UnzipItem(int32_t index, uint8_t* buffer, uint32_t length);

 private:
  struct State;
  explicit ZipItemReader(std::unique_ptr<State> state);
  // Makes the item at index the current one of the zip.
  uint32_t Select(int32_t index);

  std::unique_ptr<State> state_;
};

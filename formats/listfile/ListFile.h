#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/stream/KaIStream.h"
#include "common/text/NoCaseCompare.h"

// One file named by a list file.
struct LSTFILENODE {
  // Relative to the list file's folder, folders separated by '\'; it begins
  // with '\' unless a binary list names its root folder.
  std::u16string path;
  uint32_t size = 0;
  // Carried by the binary form, 0 in the text form; not interpreted.
  uint32_t flag = 0;
  // 0: digest is a SHA-256 (32 bytes); 1: an MD5 (the first 16 bytes).
  uint32_t digestType = 0;
  std::array<uint8_t, 32> digest{};

  // Upper-case hexadecimal text of the digest: 32 digits for an MD5, 64 for
  // a SHA-256.
  std::u16string GetDigestText() const;
};

// A loaded list file: its entries by path, paths compared without regard to
// the case of the ASCII letters. The first entry of a path wins.
//
// Two forms are read:
// - binary: a SHA-256 of everything after it, the magic "LST\0", and a tree
//   of folder records holding file records with SHA-256 digests;
// - text: an "[AutoCheck]" section of lines `"path" md5hex size digit`.
// The program only reads list files.
class ListFile {
 public:
  using Nodes = std::map<std::u16string, std::shared_ptr<LSTFILENODE>, NoCaseLessW>;

  // Reads a list from the stream's position to its end. Returns 0 loaded; -1
  // the stream does not open or its first 32 bytes cannot be read; -2 bad
  // format (also for input shorter than 44 bytes, a text without an
  // "[AutoCheck]" line, and a binary list whose counts, names or folder depth
  // go beyond what its bytes can hold or whose records are cut short).
  // The binary form replaces the entries, the text form adds to them. After
  // a failure the entries are as they were and the position is back where
  // loading started (unless the stream did not open).
  int Load(KaIStream& stream);

  const Nodes& GetNodes() const { return nodes_; }
  // The entry of path (letter case aside), or null.
  std::shared_ptr<LSTFILENODE> Find(std::u16string_view path) const;
  // Keeps an earlier entry of the same path; returns whether node went in.
  bool Insert(std::shared_ptr<LSTFILENODE> node);
  void Clear() { nodes_.clear(); }

 private:
  Nodes nodes_;
};

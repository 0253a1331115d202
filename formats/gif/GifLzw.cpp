#include "formats/gif/GifLzw.h"

#include <algorithm>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kCodeLimit = 4096;
constexpr uint16_t kNoCode = 0;  // code 0 is never assigned to a string

class CodeWriter {
 public:
  void Put(uint32_t code, uint32_t width) {
    bits_ |= uint64_t{code} << bitCount_;
    bitCount_ += width;
    while (bitCount_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
  }
  // Writes the last partial byte; a stream that ends on a byte boundary gets
  // one zero byte, as decoders of this family of files expect.
  std::vector<uint8_t> Finish() {
    bytes_.push_back(static_cast<uint8_t>(bits_));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
  uint32_t bitCount_ = 0;
};

// The dictionary: one slot per (string code, next index); only the slots in
// use are cleared again.
class Dictionary {
 public:
  Dictionary() : table_(size_t{kCodeLimit} * 256, kNoCode) { used_.reserve(kCodeLimit); }
  uint16_t Find(uint32_t code, uint8_t k) const { return table_[code * 256 + k]; }
  void Add(uint32_t code, uint8_t k, uint32_t newCode) {
    table_[code * 256 + k] = static_cast<uint16_t>(newCode);
    used_.push_back(code * 256 + k);
  }
  void Reset() {
    for (uint32_t slot : used_) table_[slot] = kNoCode;
    used_.clear();
  }

 private:
  std::vector<uint16_t> table_;
  std::vector<uint32_t> used_;
};

std::vector<uint8_t> EncodeCodes(const uint8_t* indices, size_t count) {
  CodeWriter out;
  Dictionary dictionary;
  uint32_t width = 9;
  uint32_t nextCode = kFirstFreeCode;
  out.Put(kClearCode, width);
  bool pending = count > 0;
  uint32_t string = pending ? indices[0] : 0;
  for (size_t i = 1; i < count; ++i) {
    const uint8_t k = indices[i];
    if (!pending) {
      string = k;
      pending = true;
      continue;
    }
    if (const uint16_t code = dictionary.Find(string, k); code != kNoCode) {
      string = code;
      continue;
    }
    out.Put(string, width);
    dictionary.Add(string, k, nextCode);
    if (nextCode == (1u << width) && width < 12) ++width;
    ++nextCode;
    string = k;
    if (nextCode == kCodeLimit) {
      out.Put(k, width);
      out.Put(kClearCode, width);
      dictionary.Reset();
      nextCode = kFirstFreeCode;
      width = 9;
      pending = false;
    }
  }
  if (pending) out.Put(string, width);
  out.Put(kEndCode, width);
  return out.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeGifImageData(const uint8_t* indices, size_t count) {
  const std::vector<uint8_t> codes = EncodeCodes(indices, count);
  std::vector<uint8_t> data;
  data.reserve(codes.size() + codes.size() / 255 + 3);
  data.push_back(8);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    data.push_back(static_cast<uint8_t>(n));
    data.insert(data.end(), codes.begin() + static_cast<ptrdiff_t>(at), codes.begin() + static_cast<ptrdiff_t>(at + n));
  }
  data.push_back(0);
  return data;
}

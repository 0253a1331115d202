#include "formats/gif/GifLzw.h"

#include <algorithm>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kCodeLimit = 4096;
constexpr uint16_t kNoCode = 0;  // code 0 is never assigned to a string
constexpr uint8_t kMinimumCodeSize = 8;
constexpr size_t kSubBlock = 255;
// 256 whole sub-blocks with their lengths.
constexpr size_t kPieceBytes = 256 * (kSubBlock + 1);

}  // namespace

// Appends bytes to a GifImageData, a piece at a time.
class GifImageDataWriter {
 public:
  explicit GifImageDataWriter(GifImageData& data) : data_(data) {}
  void Append(const uint8_t* bytes, size_t count) {
    while (count != 0) {
      if (data_.pieces_.empty() || data_.pieces_.back().size() == kPieceBytes) {
        data_.pieces_.emplace_back().reserve(kPieceBytes);
      }
      std::vector<uint8_t>& piece = data_.pieces_.back();
      const size_t n = std::min(count, kPieceBytes - piece.size());
      piece.insert(piece.end(), bytes, bytes + n);
      data_.size_ += n;
      bytes += n;
      count -= n;
    }
  }

 private:
  GifImageData& data_;
};

namespace {

// Packs codes into bytes and the bytes into sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(GifImageData& data) : out_(data) {
    const uint8_t codeSize = kMinimumCodeSize;
    out_.Append(&codeSize, 1);
  }
  void Put(uint32_t code, uint32_t width) {
    bits_ |= uint64_t{code} << bitCount_;
    bitCount_ += width;
    while (bitCount_ >= 8) {
      Push(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
  }
  // Writes the last partial byte (a stream that ends on a byte boundary gets
  // one zero byte, as decoders of this family of files expect), the last
  // sub-block and the terminator.
  void Finish() {
    Push(static_cast<uint8_t>(bits_));
    EndBlock();
    const uint8_t terminator = 0;
    out_.Append(&terminator, 1);
  }

 private:
  void Push(uint8_t b) {
    block_[1 + used_++] = b;
    if (used_ == kSubBlock) EndBlock();
  }
  void EndBlock() {
    if (used_ == 0) return;
    block_[0] = static_cast<uint8_t>(used_);
    out_.Append(block_, used_ + 1);
    used_ = 0;
  }

  GifImageDataWriter out_;
  uint8_t block_[1 + kSubBlock];  // the length, then the bytes
  size_t used_ = 0;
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

}  // namespace

bool GifImageData::WriteTo(KaIStream& out) const {
  return std::all_of(pieces_.begin(), pieces_.end(), [&](const std::vector<uint8_t>& piece) {
    return out.Write(piece.data(), static_cast<uint32_t>(piece.size()));
  });
}

std::vector<uint8_t> GifImageData::Bytes() const {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& piece : pieces_) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

GifImageData EncodeGifImageData(const uint8_t* indices, size_t count) {
  GifImageData data;
  CodeWriter out(data);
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
  out.Finish();
  return data;
}

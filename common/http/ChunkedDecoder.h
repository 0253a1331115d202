#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Takes the framing off a body sent with "Transfer-Encoding: chunked": each
// chunk is a hexadecimal size (optionally followed by ';' and extensions), a
// line end, that many data bytes and a line end; a chunk of size 0 ends the
// body, followed by optional trailer lines and an empty line. Line ends are
// CR LF or a bare LF.
//
// The body may arrive in pieces of any size; the decoder keeps its place
// between calls. Lines are bounded (a size line and its extensions to 4 KiB,
// the trailer section to 64 KiB) and chunk sizes to 64 bits, so no input makes
// it loop or hold memory without limit.
class ChunkedDecoder {
 public:
  enum class Status { kMore, kDone, kBad };

  // Decodes size bytes at data in place: the body bytes among them are moved
  // to the front (data[0..produced)). consumed tells how many input bytes were
  // taken; it is less than size only once the body has ended (kDone), and the
  // bytes after it do not belong to the body. After kBad, Fault() says why and
  // further calls keep failing.
  Status Decode(uint8_t* data, size_t size, size_t& produced, size_t& consumed);

  const std::string& Fault() const { return fault_; }

 private:
  enum class State {
    kSize, kExtension, kSizeLf, kData, kDataCr, kDataLf, kTrailerStart, kTrailerLine, kTrailerLf, kDone, kBad
  };

  Status Fail(const std::string& why);
  // Called at the LF that ends a size line.
  void EndSizeLine();

  State state_ = State::kSize;
  uint64_t chunkSize_ = 0;
  int sizeDigits_ = 0;
  uint64_t remaining_ = 0;
  size_t lineLength_ = 0;
  size_t trailerLength_ = 0;
  std::string fault_;
};

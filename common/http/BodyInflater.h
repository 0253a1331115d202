#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Decodes a gzip or deflate body while its bytes arrive. The decoded bytes
// leave through a fixed buffer of kOutputArea bytes, so memory stays the
// same whatever the body inflates to. "deflate" bodies are taken both as
// the zlib stream the name stands for and as the bare deflate data some
// servers send instead. Bytes after the end of the compressed stream are
// ignored.
class BodyInflater {
 public:
  static constexpr size_t kOutputArea = 64 * 1024;
  // Takes a piece of decoded bytes; false stops the decoding.
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

  BodyInflater();
  ~BodyInflater();
  BodyInflater(const BodyInflater&) = delete;
  BodyInflater& operator=(const BodyInflater&) = delete;

  // Starts a new body.
  void Reset();
  // Decodes the next count bytes of the body into sink. False when the body
  // is not gzip or deflate data or the sink refused (Fault() says which).
  bool Feed(const uint8_t* bytes, size_t count, const Sink& sink);
  // The compressed stream has ended properly.
  bool Finished() const { return finished_; }
  const std::string& Fault() const { return fault_; }

 private:
  enum class Result { kOk, kBadData, kFailed };

  bool Init(int windowBits);
  Result Inflate(const uint8_t* bytes, size_t count, const Sink& sink);

  z_stream z_{};
  bool ready_ = false;
  bool raw_ = false;
  bool finished_ = false;
  bool failed_ = false;
  // The body's first bytes, kept until decoding yields output, to be read
  // again as bare deflate data when they are not a zlib or gzip stream.
  std::vector<uint8_t> start_;
  bool keepStart_ = true;
  std::vector<uint8_t> area_;
  std::string fault_;
};

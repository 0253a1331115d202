/*
 * Inflates an HTTP body while it arrives, first as a zlib or gzip stream whose type zlib detects
 * from the header. Until any output appears, and for at most kStartKept bytes, Feed keeps the
 * bytes it was given. When inflate then reports bad data, Feed restarts zlib for bare deflate and
 * replays the kept bytes with the new ones. Inflate drains zlib through the fixed area_ into the
 * sink. A failure is sticky until Reset, and after the stream's end further bytes are ignored.
 */
#include "common/http/BodyInflater.h"

#include <algorithm>
#include <utility>

#include "common/reason/CommonReasons.h"

namespace {

// zlib or gzip, told apart by the header; bare deflate.
constexpr int kWrapped = 15 + 32;
constexpr int kBare = -15;
// Past this many bytes without output the body is no longer read again.
constexpr size_t kStartKept = 4096;

}  // namespace

// Reset calls Init, which relies on ready_ already being false from its member initialiser.
BodyInflater::BodyInflater() : area_(kOutputArea) { Reset(); }

BodyInflater::~BodyInflater() {
  if (ready_) inflateEnd(&z_);
}

void BodyInflater::Reset() {
  raw_ = false;
  finished_ = false;
  failed_ = false;
  keepStart_ = true;
  start_.clear();
  fault_.clear();
  Init(kWrapped);
}

bool BodyInflater::Init(int windowBits) {
  // Frees the earlier stream's state before the retry as bare deflate. z_ = {} leaves zalloc and
  // zfree null, so zlib uses its default allocators.
  if (ready_) inflateEnd(&z_);
  z_ = {};
  ready_ = inflateInit2(&z_, windowBits) == Z_OK;
  if (ready_) return true;
  failed_ = true;
  fault_ = Reason(reasons::kDecodeNoMemory);
  return false;
}

bool BodyInflater::Feed(const uint8_t* bytes, size_t count, const Sink& sink) {
  // failed_ stays set, so every later Feed returns false without calling zlib. After the end,
  // bytes are accepted and ignored.
  if (failed_) return false;
  if (finished_ || count == 0) return true;
  // Taken before Inflate, which changes total_out. A retry is only allowed while nothing has been
  // output.
  const bool mayReread = keepStart_ && !raw_ && z_.total_out == 0;
  const Result result = Inflate(bytes, count, sink);
  if (result == Result::kOk) {
    // For example, a first feed of 1000 bytes with no output keeps them. Once output appears or
    // more than 4096 bytes have gone in, the kept bytes are dropped and no retry is possible.
    keepStart_ = mayReread && z_.total_out == 0 && start_.size() + count <= kStartKept;
    if (keepStart_) start_.insert(start_.end(), bytes, bytes + count);
    if (!keepStart_) start_.clear();
    return true;
  }
  // A retry is only possible while the sink has received nothing, so no bytes are ever delivered
  // twice.
  if (result == Result::kBadData && mayReread && z_.total_out == 0) {
    // Not a zlib or gzip stream: perhaps bare deflate data.
    raw_ = true;
    // The replay must start from the body's first byte: the kept bytes followed by this feed.
    std::vector<uint8_t> start = std::move(start_);
    start_.clear();
    start.insert(start.end(), bytes, bytes + count);
    // If bare deflate fails as well, the code falls through to the failure with the fault that the
    // bare attempt set.
    if (Init(kBare) && Inflate(start.data(), start.size(), sink) == Result::kOk) return true;
  }
  failed_ = true;
  return false;
}

BodyInflater::Result BodyInflater::Inflate(const uint8_t* bytes, size_t count, const Sink& sink) {
  while (count > 0) {
    // avail_in is a uInt, so large inputs are fed in pieces of at most 1 GiB.
    const uInt chunk = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
    z_.next_in = const_cast<Bytef*>(bytes);
    z_.avail_in = chunk;
    bytes += chunk;
    count -= chunk;
    // Repeats while input is left, or while the output area came back full and more output may
    // still be waiting inside zlib.
    do {
      z_.next_out = area_.data();
      z_.avail_out = static_cast<uInt>(area_.size());
      const int result = inflate(&z_, Z_NO_FLUSH);
      // These are faults of the data and can lead to the bare-deflate retry; memory and sink
      // failures cannot.
      if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
        fault_ = z_.msg ? Reason(reasons::kDecodeFailed, z_.msg)
                        : Reason(reasons::kDecodeFailed, NestedReason{Reason(reasons::kDecodeBadData)});
        return Result::kBadData;
      }
      if (result == Z_MEM_ERROR) {
        fault_ = Reason(reasons::kDecodeOutOfMemory);
        return Result::kFailed;
      }
      const size_t produced = area_.size() - z_.avail_out;
      if (produced > 0) {
        if (!sink(area_.data(), produced)) {
          fault_ = Reason(reasons::kDecodedCannotBeStored);
          return Result::kFailed;
        }
      }
      // Returns here without reading the rest of the input, so bytes after the stream's end are
      // never given to zlib.
      if (result == Z_STREAM_END) {
        finished_ = true;
        return Result::kOk;
      }
      // No progress is possible without more input.
      if (result == Z_BUF_ERROR) break;  // everything given is taken
    } while (z_.avail_in > 0 || z_.avail_out == 0);
  }
  return Result::kOk;
}

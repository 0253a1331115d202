/*
 * Decodes HTTP chunked transfer coding in place. Decode moves chunk data to the front of the
 * caller's buffer and reports how many bytes it produced and consumed. A state machine carries
 * state across calls, so a size line, a chunk or the trailer may be split between buffers. Hex
 * digits, size lines and the trailer have upper limits. Fail records the reason and moves to kBad,
 * which every later call returns.
 */
#include "common/http/ChunkedDecoder.h"

#include <algorithm>
#include <cstring>

#include "common/reason/CommonReasons.h"

namespace {

constexpr size_t kMaxSizeLine = 4096;
constexpr size_t kMaxTrailer = 65536;
// 16 hex digits are 64 bits, as many as chunkSize_ holds.
constexpr int kMaxSizeDigits = 16;

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ChunkedDecoder::Status ChunkedDecoder::Fail(const std::string& why) {
  state_ = State::kBad;
  fault_ = Reason(reasons::kHttpBrokenChunks, NestedReason{why});
  return Status::kBad;
}

// A size of 0 is the last chunk, so the trailer follows instead of data.
void ChunkedDecoder::EndSizeLine() {
  lineLength_ = 0;
  if (chunkSize_ == 0) {
    state_ = State::kTrailerStart;
    return;
  }
  remaining_ = chunkSize_;
  state_ = State::kData;
}

// Output never overtakes input, since produced <= i, and memmove handles the overlap. For
// "3\r\nabc\r\n0\r\n\r\n", "abc" moves from offset 3 to 0: produced is 3, consumed is 13, and the
// status is kDone.
ChunkedDecoder::Status ChunkedDecoder::Decode(uint8_t* data, size_t size, size_t& produced, size_t& consumed) {
  produced = 0;
  consumed = 0;
  if (state_ == State::kBad) return Status::kBad;
  size_t i = 0;
  // Stops at kDone, so bytes after the trailer are left unconsumed; consumed tells where they
  // start.
  while (i < size && state_ != State::kDone) {
    if (state_ == State::kData) {
      // Computed in 64 bits because remaining_ may exceed size_t where size_t is 32 bits.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, size - i));
      std::memmove(data + produced, data + i, n);
      produced += n;
      i += n;
      remaining_ -= n;
      if (remaining_ == 0) state_ = State::kDataCr;
      continue;
    }
    const uint8_t c = data[i++];
    switch (state_) {
      case State::kSize: {
        const int digit = HexValue(c);
        if (digit >= 0) {
          // Checks before the shift that would lose the top bits. Leading zeros count as digits,
          // so 17 digits are refused even when their value is small.
          if (++sizeDigits_ > kMaxSizeDigits || chunkSize_ > (UINT64_MAX >> 4))
            return Fail(Reason(reasons::kChunkSizeTooLarge));
          chunkSize_ = chunkSize_ << 4 | static_cast<uint64_t>(digit);
          break;
        }
        // A line with no digits is refused, whatever byte comes first.
        if (sizeDigits_ == 0) return Fail(Reason(reasons::kChunkSizeMissing));
        // A bare LF is accepted as the line's end, as well as CR LF.
        if (c == '\n') {
          EndSizeLine();
        } else if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == ';' || c == ' ' || c == '\t') {
          state_ = State::kExtension;
          // Counts the digits and the separator, so the limit covers the whole size line.
          lineLength_ = static_cast<size_t>(sizeDigits_) + 1;
        } else {
          return Fail(Reason(reasons::kChunkSizeNotHex));
        }
        break;
      }
      // Extension bytes, CR among them, are counted and ignored; only LF ends the line.
      case State::kExtension:
        if (c == '\n') {
          EndSizeLine();
        } else if (++lineLength_ > kMaxSizeLine) {
          return Fail(Reason(reasons::kChunkSizeLineTooLong));
        }
        break;
      case State::kSizeLf:
        if (c != '\n') return Fail(Reason(reasons::kChunkNoLfAfterSize));
        EndSizeLine();
        break;
      // After the data comes LF or CR LF. Any other byte means the chunk was longer than its size
      // said.
      case State::kDataCr:
        if (c == '\n') {
          state_ = State::kSize;
        } else if (c == '\r') {
          state_ = State::kDataLf;
        } else {
          return Fail(Reason(reasons::kChunkDataTooLong));
        }
        // Clears the size so the next size line starts from zero.
        chunkSize_ = 0;
        sizeDigits_ = 0;
        break;
      case State::kDataLf:
        if (c != '\n') return Fail(Reason(reasons::kChunkNoLfAfterData));
        state_ = State::kSize;
        break;
      // kTrailerStart means at the start of a line, and an empty line ends the body. Every trailer
      // byte counts toward the 65536-byte total.
      case State::kTrailerStart:
      case State::kTrailerLine:
        if (++trailerLength_ > kMaxTrailer) return Fail(Reason(reasons::kChunkTrailerTooLong));
        if (state_ == State::kTrailerStart && c == '\r') {
          state_ = State::kTrailerLf;
        } else if (c == '\n') {
          state_ = state_ == State::kTrailerStart ? State::kDone : State::kTrailerStart;
        } else {
          state_ = State::kTrailerLine;
        }
        break;
      case State::kTrailerLf:
        if (c != '\n') return Fail(Reason(reasons::kChunkNoLfAfterTrailer));
        state_ = State::kDone;
        break;
      // Never reached: kData is handled before the switch, the loop ends at kDone, and Fail
      // returns at once.
      case State::kData:
      case State::kDone:
      case State::kBad:
        break;
    }
  }
  consumed = i;
  return state_ == State::kDone ? Status::kDone : Status::kMore;
}

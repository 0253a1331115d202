#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The header block of one HTTP/1.x response, as the download connection reads
// it: the status line and the handful of headers that decide how the body is
// framed, encoded and where it belongs.

// Content-Encoding of a body.
enum class ContentCoding : uint32_t { kIdentity = 0, kGzip = 1, kDeflate = 2 };

// "Content-Range: bytes first-last/total". A 416 answer carries "bytes */total"
// (no span); "bytes first-last/*" has no total.
struct ContentRange {
  bool hasSpan = false;
  uint64_t first = 0;
  uint64_t last = 0;
  std::optional<uint64_t> total;
};

struct HttpResponseHead {
  // The number in characters 9 to 11 of the status line ("HTTP/1.1 206 ..."),
  // 0 when the line is not an HTTP status line or has no number there.
  uint32_t status = 0;
  std::optional<uint64_t> contentLength;
  // Absent when missing or not of the form above.
  std::optional<ContentRange> contentRange;
  std::string lastModified;
  ContentCoding coding = ContentCoding::kIdentity;
  bool chunked = false;
  // Only kept for statuses 300-399.
  std::string location;
  // Not empty when the block cannot be used: a Content-Length that is not a
  // number or that contradicts another one, or a content or transfer coding
  // this client does not decode. Says what is wrong, for the user.
  std::string fault;
};

// Reads a header block: the status line, then one header per line, up to the
// first empty line. Lines end in LF with an optional CR before it. Header
// names compare without ASCII case; names and values are trimmed. Never
// fails: what is missing stays at its default, what is wrong goes to fault.
HttpResponseHead ParseResponseHead(std::string_view block);

// The length of the header block at the start of data, up to and including
// its empty line ("\r\n\r\n" or "\n\n"), or 0 when data does not hold all of
// it yet.
size_t FindHeadEnd(std::string_view data);

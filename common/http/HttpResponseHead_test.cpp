/*
 * Exercises the header-block parser and the block-end finder through gtest, mostly with tables
 * whose rows loop through the public functions only. Every check prints its input on failure, so a
 * broken row can be found. The rows pin down behaviour the parser keeps: the fixed status window,
 * case-blind header names, trimming, the bounds rules of Content-Range, rejected codings and
 * conflicting lengths, and both line endings.
 */
#include "common/http/HttpResponseHead.h"

#include <gtest/gtest.h>

namespace {

// The status comes from characters 9 to 11 after trimming. So "2xx" reads as 2, a line ending
// right after the version gives 0, and an empty block, which has no line, also gives 0.
TEST(HttpResponseHead, StatusLine) {
  const struct {
    const char* block;
    uint32_t status;
  } cases[] = {
      {"HTTP/1.1 206 Partial Content\r\n\r\n", 206},
      {"  HTTP/1.0 404\r\n\r\n", 404},  // trimmed first
      {"HTTP/1.1 2xx\r\n\r\n", 2},
      {"HTTP/1.1 \r\n\r\n", 0},
      {"ICY 200 OK\r\n\r\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseResponseHead(c.block).status, c.status) << c.block;
}

// One block carries every kept header with mixed-case names. The Location is dropped because 206
// is not a redirect, and the line without a colon is ignored without a fault.
TEST(HttpResponseHead, HeadersThatMatter) {
  const HttpResponseHead head = ParseResponseHead(
      "HTTP/1.1 206 Partial Content\r\n"
      "content-length:   5000  \r\n"
      "CONTENT-RANGE: bytes 1000-5999/12000\r\n"
      "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
      "Content-Encoding: GZIP\r\n"
      "Location: /elsewhere\r\n"
      "no colon here\r\n"
      "\r\n"
      "Content-Length: 7\r\n");  // past the block: not read
  EXPECT_EQ(head.status, 206u);
  // The blanks around 5000 are trimmed before ParseDecimal, which would otherwise reject the
  // value.
  EXPECT_EQ(head.contentLength, 5000u);
  ASSERT_TRUE(head.contentRange);
  EXPECT_TRUE(head.contentRange->hasSpan);
  EXPECT_EQ(head.contentRange->first, 1000u);
  EXPECT_EQ(head.contentRange->last, 5999u);
  EXPECT_EQ(head.contentRange->total, 12000u);
  EXPECT_EQ(head.lastModified, "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(head.coding, ContentCoding::kGzip);
  EXPECT_TRUE(head.location.empty());  // only kept for 3xx
  EXPECT_TRUE(head.fault.empty());
  EXPECT_FALSE(head.chunked);
}

TEST(HttpResponseHead, LocationOfRedirectsAndBareLineFeeds) {
  // This block uses bare LF endings. The spaces around the target are trimmed, and 302 lies in the
  // 300-399 range that keeps Location.
  const HttpResponseHead head = ParseResponseHead("HTTP/1.1 302 Found\nLocation:  ../x?y=1 \n\n");
  EXPECT_EQ(head.status, 302u);
  EXPECT_EQ(head.location, "../x?y=1");
}

// Each row is wrapped in a minimal 206 head. When present is false the whole header was rejected,
// so the other fields are not checked. The 4294967296 row shows that values wider than 32 bits
// pass.
TEST(HttpResponseHead, ContentRangeForms) {
  const struct {
    const char* value;
    bool present, hasSpan;
    uint64_t first, last;
    std::optional<uint64_t> total;
  } cases[] = {
      {"bytes 0-0/1", true, true, 0, 0, 1},
      {"bytes */0", true, false, 0, 0, 0},
      {"bytes 5-9/*", true, true, 5, 9, std::nullopt},
      {"Bytes 0-4294967296/4294967297", true, true, 0, 4294967296, 4294967297},
      {"bytes 9-5/10", false, false, 0, 0, std::nullopt},    // last before first
      {"bytes 0-10/10", false, false, 0, 0, std::nullopt},   // last past the end
      {"bytes 0-9", false, false, 0, 0, std::nullopt},       // no total
      {"bytes */*", false, false, 0, 0, std::nullopt},
      {"items 0-9/10", false, false, 0, 0, std::nullopt},
      {"bytes -1-9/10", false, false, 0, 0, std::nullopt},
      {"bytes 0-9/1x", false, false, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto head = ParseResponseHead(std::string("HTTP/1.1 206 X\r\nContent-Range: ") + c.value + "\r\n\r\n");
    ASSERT_EQ(head.contentRange.has_value(), c.present) << c.value;
    if (!c.present) continue;
    EXPECT_EQ(head.contentRange->hasSpan, c.hasSpan) << c.value;
    EXPECT_EQ(head.contentRange->first, c.first) << c.value;
    EXPECT_EQ(head.contentRange->last, c.last) << c.value;
    EXPECT_EQ(head.contentRange->total, c.total) << c.value;
  }
}

// In the first row the chunked transfer wipes a Content-Length parsed after it. The
// conflicting-length row keeps the first value, 12, while setting fault.
TEST(HttpResponseHead, EncodingsAndLengths) {
  const struct {
    const char* headers;
    bool fault, chunked;
    ContentCoding coding;
    std::optional<uint64_t> length;
  } cases[] = {
      {"Transfer-Encoding: chunked\r\nContent-Length: 10\r\n", false, true, ContentCoding::kIdentity, std::nullopt},
      {"Transfer-Encoding:\r\n", false, false, ContentCoding::kIdentity, std::nullopt},
      {"Transfer-Encoding: gzip, chunked\r\n", true, false, ContentCoding::kIdentity, std::nullopt},
      {"Content-Encoding: deflate\r\n", false, false, ContentCoding::kDeflate, std::nullopt},
      {"Content-Encoding: x-gzip\r\n", false, false, ContentCoding::kGzip, std::nullopt},
      {"Content-Encoding: identity\r\n", false, false, ContentCoding::kIdentity, std::nullopt},
      {"Content-Encoding: br\r\n", true, false, ContentCoding::kIdentity, std::nullopt},
      {"Content-Length: 12\r\nContent-Length: 12\r\n", false, false, ContentCoding::kIdentity, 12},
      {"Content-Length: 12\r\nContent-Length: 13\r\n", true, false, ContentCoding::kIdentity, 12},
      {"Content-Length: -1\r\n", true, false, ContentCoding::kIdentity, std::nullopt},
      {"Content-Length: 1 2\r\n", true, false, ContentCoding::kIdentity, std::nullopt},
      {"Content-Length: 99999999999999999999999\r\n", true, false, ContentCoding::kIdentity, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto head = ParseResponseHead(std::string("HTTP/1.1 200 OK\r\n") + c.headers + "\r\n");
    EXPECT_EQ(!head.fault.empty(), c.fault) << c.headers;
    EXPECT_EQ(head.chunked, c.chunked) << c.headers;
    EXPECT_EQ(head.coding, c.coding) << c.headers;
    EXPECT_EQ(head.contentLength, c.length) << c.headers;
  }
}

// Expected ends count through the blank line. In the first row the final LF sits at index 24,
// giving 25. In the third row "\n\r\n" ends at index 22, giving 23.
TEST(HttpResponseHead, FindHeadEnd) {
  const struct {
    const char* data;
    size_t end;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25},
      {"HTTP/1.1 200 OK\nA: b\n\nbody", 22},
      {"HTTP/1.1 200 OK\nA: b\n\r\nbody", 23},
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r", 0},
      {"HTTP/1.1 200 OK\r\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindHeadEnd(c.data), c.end) << c.data;
}

}  // namespace

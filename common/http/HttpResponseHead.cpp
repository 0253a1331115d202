/*
 * Turns the raw header block of an HTTP/1.x response into an HttpResponseHead, and finds where
 * such a block ends in received data. ParseResponseHead splits the block into lines with NextLine
 * and reads the status from the first line. It trims each later header's name and value and hands
 * recognised values to small takers, which either fill a field or write a reason into fault. For
 * repeated headers the last one mostly wins, but repeated Content-Length values must agree.
 * Location is held aside until the status shows a redirect.
 */
#include "common/http/HttpResponseHead.h"

#include <charconv>

#include "common/reason/CommonReasons.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/TextTrim.h"

namespace {

bool Is(std::string_view text, const char* name) { return CompareNoCaseA(text, name) == 0; }

// A whole text of decimal digits (no sign, no blanks) that fits in 64 bits.
std::optional<uint64_t> ParseDecimal(std::string_view text) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so the end check rejects trailing text such as "1 2"
  // or "1x". It accepts no sign for an unsigned type, so "-1" fails, and a value above 2^64-1
  // gives result_out_of_range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "bytes first-last/total", "bytes */total" or "bytes first-last/*".
std::optional<ContentRange> ParseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes";
  // The size must exceed the unit so that value[5] exists. The unit matches without case ("Bytes"
  // passes), but exactly one space must follow it.
  if (value.size() <= kUnit.size() || !Is(value.substr(0, kUnit.size()), "bytes") || value[kUnit.size()] != ' ') {
    return std::nullopt;
  }
  value.remove_prefix(kUnit.size() + 1);
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view span = value.substr(0, slash);
  const std::string_view total = value.substr(slash + 1);
  ContentRange range;
  if (total != "*") {
    range.total = ParseDecimal(total);
    if (!range.total) return std::nullopt;
  }
  if (span == "*") return range.total ? std::optional(range) : std::nullopt;
  const size_t dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = ParseDecimal(span.substr(0, dash));
  const auto last = ParseDecimal(span.substr(dash + 1));
  // last must lie inside the total: "bytes 0-10/10" fails because 10 >= 10. In "-1-9" the split at
  // the first dash leaves an empty first, which ParseDecimal rejects.
  if (!first || !last || *last < *first || (range.total && *last >= *range.total)) return std::nullopt;
  range.hasSpan = true;
  range.first = *first;
  range.last = *last;
  return range;
}

void TakeContentLength(HttpResponseHead& head, const std::string& value) {
  const auto length = ParseDecimal(value);
  if (!length) {
    head.fault = Reason(reasons::kHttpBadLength, value);
    return;
  }
  // A repeat with the same number is accepted; a different one keeps the first length and only
  // sets fault.
  if (head.contentLength && *head.contentLength != *length) {
    head.fault = Reason(reasons::kHttpTwoLengths);
    return;
  }
  head.contentLength = length;
}

void TakeContentEncoding(HttpResponseHead& head, const std::string& value) {
  if (Is(value, "gzip") || Is(value, "x-gzip")) {
    head.coding = ContentCoding::kGzip;
  } else if (Is(value, "deflate")) {
    head.coding = ContentCoding::kDeflate;
  } else if (!value.empty() && !Is(value, "identity")) {
    head.fault = Reason(reasons::kHttpBadEncoding, value);
  }
}

void TakeTransferEncoding(HttpResponseHead& head, const std::string& value) {
  if (value.empty()) return;
  if (Is(value, "chunked")) {
    head.chunked = true;
    return;
  }
  // Only the single token chunked is understood, so a list such as "gzip, chunked" is a fault.
  head.fault = Reason(reasons::kHttpBadTransferEncoding, value);
}

// The next line of text starting at pos, without its LF and CR; pos moves past
// the LF. False when no complete line is left.
bool NextLine(std::string_view text, size_t& pos, std::string& line) {
  const size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) return false;
  size_t end = lf;
  // The end > pos test keeps an empty line at pos from looking back past its own start.
  if (end > pos && text[end - 1] == '\r') --end;
  line.assign(text.substr(pos, end - pos));
  pos = lf + 1;
  return true;
}

uint32_t ReadStatus(std::string line) {
  TrimLeftA(TrimRightA(line));
  // The status is taken at a fixed index, so "HTTP/1.1 " (nine characters) or anything shorter
  // gives 0.
  if (line.compare(0, 5, "HTTP/") != 0 || line.size() <= 9) return 0;
  const std::string_view digits = std::string_view(line).substr(9, 3);
  size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  uint32_t status = 0;
  // At most three digits are read, so status stays below 1000, and "2xx" yields 2.
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) status = status * 10 + (digits[i] - '0');
  return status;
}

}  // namespace

HttpResponseHead ParseResponseHead(std::string_view block) {
  HttpResponseHead head;
  size_t pos = 0;
  std::string line;
  // An empty block, or one with no LF at all, returns the defaults with status 0.
  if (!NextLine(block, pos, line)) return head;
  head.status = ReadStatus(line);
  std::string location;
  // Stops at the first empty line or when no complete line remains, so text after the blank line
  // is never read.
  while (NextLine(block, pos, line) && !line.empty()) {
    const size_t colon = line.find(':');
    // Lines without a colon are skipped without setting fault.
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    TrimLeftA(TrimRightA(name));
    TrimLeftA(TrimRightA(value));
    if (Is(name, "Content-Length")) {
      TakeContentLength(head, value);
    } else if (Is(name, "Content-Range")) {
      head.contentRange = ParseContentRange(value);
    } else if (Is(name, "Last-Modified")) {
      head.lastModified = value;
    } else if (Is(name, "Content-Encoding")) {
      TakeContentEncoding(head, value);
    } else if (Is(name, "Transfer-Encoding")) {
      TakeTransferEncoding(head, value);
    } else if (Is(name, "Location")) {
      location = value;
    }
  }
  if (head.status >= 300 && head.status <= 399) head.location = std::move(location);
  // A chunked body carries its own framing; a Content-Length beside it is
  // meaningless (and a classic request-smuggling trick).
  if (head.chunked) head.contentLength.reset();
  return head;
}

size_t FindHeadEnd(std::string_view data) {
  for (size_t lf = data.find('\n'); lf != std::string_view::npos; lf = data.find('\n', lf + 1)) {
    if (lf + 1 < data.size() && data[lf + 1] == '\n') return lf + 2;
    // "\n\r\n" is accepted as well, so mixed endings still end the block. A lone trailing CR is
    // not yet a full end.
    if (lf + 2 < data.size() && data[lf + 1] == '\r' && data[lf + 2] == '\n') return lf + 3;
  }
  return 0;
}

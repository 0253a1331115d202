#include "common/text/UrlText.h"

#include <array>

#include "common/text/Utf.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

using KeepTable = std::array<bool, 256>;

constexpr KeepTable MakeKeepTable(std::string_view extra) {
  KeepTable keep{};
  for (int c = 0; c < 256; ++c) {
    keep[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  for (const char c : extra) keep[static_cast<unsigned char>(c)] = true;
  return keep;
}

constexpr KeepTable kUrlKeep = MakeKeepTable("!#$&'()*+,/:;=?@-._~%");
constexpr KeepTable kComponentKeep = MakeKeepTable("!'()*-._~");

std::string& PercentEncode(std::string& text, const KeepTable& keep) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep[byte]) {
      out += c;
      continue;
    }
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  }
  text = std::move(out);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename String>
String Widen(std::string_view ascii) {
  return String(ascii.begin(), ascii.end());
}

// The default port of a scheme, named in any ASCII case.
template <typename String>
String DefaultPort(String scheme) {
  for (auto& c : scheme) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  if (scheme == Widen<String>("http")) return Widen<String>("80");
  if (scheme == Widen<String>("https")) return Widen<String>("443");
  if (scheme == Widen<String>("ftp")) return Widen<String>("21");
  return String();
}

template <typename String>
BasicUrlParts<String> SplitUrl(std::basic_string_view<typename String::value_type> url) {
  using View = std::basic_string_view<typename String::value_type>;
  constexpr auto npos = View::npos;
  BasicUrlParts<String> parts;
  View rest = url;
  const size_t slashes = url.find(Widen<String>("//"));
  if (slashes != npos) {
    const View scheme = url.substr(0, slashes);
    parts.scheme = String(scheme.substr(0, scheme.find(':')));
    rest = url.substr(slashes + 2);
  }
  if (const size_t slash = rest.find('/'); slash != npos) {
    const View tail = rest.substr(slash + 1);
    const size_t question = tail.find('?');
    parts.path = String(tail.substr(0, question));
    if (question != npos) parts.query = String(tail.substr(question + 1));
    rest = rest.substr(0, slash);
  }
  if (const size_t at = rest.find('@'); at != npos) {
    const View login = rest.substr(0, at);
    const size_t colon = login.find(':');
    parts.user = String(login.substr(0, colon));
    if (colon != npos) parts.password = String(login.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  parts.port = DefaultPort(parts.scheme);
  const size_t colon = rest.find(':');
  parts.host = String(rest.substr(0, colon));
  if (colon != npos && colon + 1 < rest.size()) parts.port = String(rest.substr(colon + 1));
  return parts;
}

}  // namespace

std::string& UrlEncodeA(std::string& text) { return PercentEncode(text, kUrlKeep); }

std::string& UrlEncodeComponentA(std::string& text) { return PercentEncode(text, kComponentKeep); }

std::u16string& UrlEncodeComponentW(std::u16string& text) {
  std::string utf8 = WideToUtf8(text);
  text = Utf8ToWide(UrlEncodeComponentA(utf8));
  return text;
}

std::string& UrlDecodeA(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  text = std::move(out);
  return text;
}

std::u16string& UrlDecodeW(std::u16string& text) {
  std::string utf8 = WideToUtf8(text);
  text = Utf8ToWide(UrlDecodeA(utf8));
  return text;
}

UrlPartsA SplitUrlA(std::string_view url) { return SplitUrl<std::string>(url); }
UrlPartsW SplitUrlW(std::u16string_view url) { return SplitUrl<std::u16string>(url); }

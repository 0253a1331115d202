#include "common/text/WebAddress.h"

#include "common/text/NoCaseCompare.h"
#include "common/text/ShownText.h"

namespace {

bool IsBlankOrControl(char16_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0x9F); }

bool Fail(std::string* why, std::u16string_view text, std::string_view reason) {
  if (why) *why = ShownText(text) + " " + std::string(reason);
  return false;
}

// The length of "http://" or "https://" at the start of text, 0 for any
// other start.
size_t WebSchemeLength(std::u16string_view text) {
  for (const std::u16string_view scheme : {u"http://", u"https://"}) {
    if (text.size() >= scheme.size() && CompareNoCaseW(text.substr(0, scheme.size()), scheme) == 0)
      return scheme.size();
  }
  return 0;
}

}  // namespace

bool IsWebAddress(std::u16string_view text, std::string* why) {
  const size_t schemeLength = WebSchemeLength(text);
  if (schemeLength == 0) return Fail(why, text, "is not an http or https address");
  for (const char16_t c : text)
    if (IsBlankOrControl(c)) return Fail(why, text, "holds a blank or a control character");
  std::u16string_view authority = text.substr(schemeLength);
  authority = authority.substr(0, authority.find_first_of(u"/?#"));
  const size_t at = authority.rfind(u'@');
  std::u16string_view host = at == std::u16string_view::npos ? authority : authority.substr(at + 1);
  // A host in brackets is an IPv6 address, whose colons are no port.
  const size_t bracket = host.rfind(u']');
  const size_t colon = host.find(u':', bracket == std::u16string_view::npos ? 0 : bracket);
  if (colon != std::u16string_view::npos) {
    const std::u16string_view port = host.substr(colon + 1);
    for (const char16_t c : port)
      if (c < u'0' || c > u'9') return Fail(why, text, "has a port that is not a number");
    host = host.substr(0, colon);
  }
  if (host.empty()) return Fail(why, text, "names no host");
  return true;
}

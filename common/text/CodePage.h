#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversion between wide text (UTF-16) and the narrow text of a code page.
//
// The "ANSI code page" of the Windows build is one process-wide legacy code
// page here: the iconv name in the environment variable ZAN_CODEPAGE when it
// is set and not empty, else CP936 (GBK). It is read once, at first use.
// Archive entry names and packed-file names are held in it.
//
// Guarantees, for every code page:
// - Decoding never loses a byte: a byte that does not start a character the
//   code page defines (or whose character would not encode back to the same
//   bytes) becomes the reserved unit U+DC00 + byte, as in Utf.h, and every
//   unit U+DC00..U+DCFF encodes back to its byte. So bytes -> wide -> bytes
//   gives the bytes back, and a name decoded from UTF-8 with Utf8ToWide
//   encodes to the same bytes here.
// - Encoding never substitutes: a character the code page cannot hold, or an
//   unpaired surrogate that is not a reserved unit, fails the whole
//   conversion with the reason; the output is then left unchanged.
// - Embedded NULs are converted like any other character.
//
// Code page numbers, as the Windows functions took them: 0 is the legacy code
// page, 65001 is UTF-8 (converted by Utf.h, not iconv), any other n is the
// iconv name "CP<n>". The name "UTF-8" (or "UTF8", any case) also selects
// Utf.h.
//
// iconv descriptors are opened once per thread and code page and kept for the
// thread's life. When a code page maps each byte 0x00-0x7F to the same
// character (checked once per process; SHIFT_JIS, for one, does not), ASCII
// text is copied without iconv. All functions are thread-safe.

inline constexpr unsigned kAnsiCodePage = 0;
inline constexpr unsigned kUtf8CodePage = 65001;

// The iconv name of the legacy code page.
const std::string& AnsiCodePageName();

// The name a code page number stands for (see above).
std::string CodePageName(unsigned codePage);

// Whether iconv can convert to and from the code page; when not, why says so.
bool IsCodePageAvailable(const std::string& codePageName, std::string* why = nullptr);

// Converts wide to the named code page into out. Fails (out unchanged, the
// reason in why) on a character the code page cannot hold, an unpaired
// surrogate, or a code page iconv does not know.
bool WideToCodePage(std::string& out, std::u16string_view wide, const std::string& codePageName,
                    std::string* why = nullptr);

// Converts bytes in the named code page to wide into out. Fails (out
// unchanged) only for a code page iconv does not know.
bool CodePageToWide(std::u16string& out, std::string_view bytes, const std::string& codePageName,
                    std::string* why = nullptr);

// The same by code page number.
bool WideToMultiByte(std::string& out, std::u16string_view wide, unsigned codePage, std::string* why = nullptr);
bool MultiByteToWide(std::u16string& out, std::string_view bytes, unsigned codePage,
                     std::string* why = nullptr);

// Wide text to the legacy code page. On failure out is unchanged.
bool WideToAnsi(std::string& out, std::u16string_view wide, std::string* why = nullptr);
bool AssignAnsiString(std::string& out, std::u16string_view wide, std::string* why = nullptr);
// Empty when the text cannot be encoded.
std::optional<std::string> ToAnsiString(std::u16string_view wide, std::string* why = nullptr);

// Legacy code page to wide text. Never fails: should iconv not know the code
// page, bytes 0x00-0x7F read as ASCII and every other byte as its reserved
// unit (IsCodePageAvailable tells the user about such a setting).
std::u16string AnsiToWide(std::string_view ansi);
std::u16string ToWideString(std::string_view ansi);
void AssignWideString(std::u16string& out, std::string_view ansi);

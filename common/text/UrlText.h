#pragma once

#include <string>
#include <string_view>

// Percent-encoding and -decoding, and splitting URLs into their parts.
// Hexadecimal digits written are upper case.

// Keeps every ASCII letter and digit and each of "!#$&'()*+,/:;=?@-._~%";
// every other byte becomes '%' and two hexadecimal digits. Reserved
// characters and '%' stay, so an already encoded request path passes through
// unchanged ("a b/c%41" gives "a%20b/c%41"). Returns text.
std::string& UrlEncodeA(std::string& text);

// Keeps ASCII letters and digits and the nine characters !'()*-._~; every
// other byte becomes '%' and two hexadecimal digits. Returns text.
std::string& UrlEncodeComponentA(std::string& text);

// UrlEncodeComponentA of the UTF-8 form of text (a reserved unit U+DC80..
// U+DCFF gives its byte); the result is ASCII. Returns text.
std::u16string& UrlEncodeComponentW(std::u16string& text);

// Replaces each '%' and two hexadecimal digits (either case) by the byte
// they stand for. Anything else is copied as it is: a '%' without two
// hexadecimal digits after it stays literal ("%4G", "a%2", "a%" and "%%41"
// give "%4G", "a%2", "a%" and "%A"), and '+' stays '+'. Returns text.
std::string& UrlDecodeA(std::string& text);

// UrlDecodeA over the UTF-8 form of text, read back as UTF-8: percent-encoded
// UTF-8 decodes to its characters, characters that were not encoded stay as
// they are, and decoded bytes that are not UTF-8 become reserved units
// (Utf.h). Returns text.
std::u16string& UrlDecodeW(std::u16string& text);

// The parts of a URL, none decoded or checked.
template <typename String>
struct BasicUrlParts {
  String scheme;    // before "//", cut at its first ':'
  String host;
  String port;      // as written, else the scheme's default ("80" http, "443" https, "21" ftp), else empty
  String user;
  String password;
  String path;      // after the first '/' of the rest, without it; up to '?'
  String query;     // after that '?', without it
};
using UrlPartsA = BasicUrlParts<std::string>;
using UrlPartsW = BasicUrlParts<std::u16string>;

// Splits url: the scheme is the text before "//" (when there is one) up to
// its first ':'; in the rest, the first '/' starts the path and the first '?'
// after it the query; before the '/', the first '@' ends user and password
// (split at their first ':'); what remains is the host, and the text after
// its first ':' is the port when not empty. Schemes compare without ASCII
// case. "HTTP://host" gives host "host" and port "80"; "ftp://host:/x" keeps
// port "21".
UrlPartsA SplitUrlA(std::string_view url);
UrlPartsW SplitUrlW(std::u16string_view url);

#pragma once

#include <string>

// Escaping of text for HTML: '&' becomes "&amp;", a space "&nbsp;", an
// apostrophe "&apos;", a double quote "&quot;", '<' "&lt;" and '>' "&gt;";
// every other unit (or byte) is copied, non-ASCII ones included. The narrow
// form works on bytes of any ASCII-compatible encoding. Both return text.
std::string& HtmlEscapeA(std::string& text);
std::u16string& HtmlEscapeW(std::u16string& text);

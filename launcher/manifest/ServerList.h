#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The update servers that the launcher asks for its manifest. They are asked
// all at once (ManifestFetch.h); their order only settles which answer wins
// when two arrive at the same moment.
//
// Each entry is a URL format holding exactly one "%s" (the percent-encoded
// product word) and after it exactly one "%u" (the user's language id), with
// no other conversion ("%%" stands for a '%'); it must be an http or https
// URL. The launcher carries three such entries as a zlib stream of text in
// which the two characters '\' and 'n' separate them. Tests and private
// servers replace that list with the environment variable below, whose
// entries are separated the same way or by line feeds.

inline constexpr const char* kServerListVariable = "ZAN_UPDATE_SERVERS";

// Splits text at line feeds and at the two characters "\n", trims each entry
// and leaves out empty ones, and checks every entry. False with the reason
// in why when an entry fails the check or none is left.
bool ParseServerList(std::u16string_view text, std::vector<std::u16string>& formats, std::string& why);

// The list to use: the variable's when it is set (even when empty, which
// fails the check), else the embedded one. False with why as above.
bool GetServerList(std::vector<std::u16string>& formats, std::string& why);

// A checked format filled with the encoded product word and the language id.
std::u16string FormatServerUrl(std::u16string_view format, std::u16string_view encodedProduct, uint32_t languageId);

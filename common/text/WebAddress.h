#pragma once

#include <string>
#include <string_view>

// Whether a text from outside (a manifest, a page) is a web address that may
// be handed to the desktop's opener: "http://" or "https://" (the scheme in
// any case), then a host (after any "user@", before any ":port", which must
// be digits), and no blank or control character anywhere. Anything else (a
// "file:" or "smb:" URL, a bare path, "javascript:") could make the opener
// run or mount something instead of showing a page.
// False with the reason in *why, which shows the text as ShownText does.
bool IsWebAddress(std::u16string_view text, std::string* why = nullptr);

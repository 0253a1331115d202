#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/SharedBytes.h"

class ZANKaCore;

// The answer to one "client" URL.
struct SchemeReply {
  enum Kind {
    Answered,  // status, type and body are set
    Refused,   // the request fails; nothing is served
  };
  Kind kind = Refused;
  int status = 0;
  std::string mimeType;
  SharedBytesPtr body;  // never null when answered
  std::vector<std::pair<std::string, std::string>> headers;
};

// Who asked: only the program's own pages (origin client://zan_carvester)
// may read local files and archives.
enum class SchemeInitiator { Trusted, Untrusted };

// The host of every "client" URL the program answers.
inline constexpr std::u16string_view kClientSchemeHost = u"zan_carvester";

// Answers a "client" URL from the core's state (its UI files, archives and
// render cache); nothing else goes into the answer, so it can be tested
// without a browser. Host, first path segment and UI file names are compared
// without regard to the case of A-Z.
//
// - client://zan_carvester/ui/NAME...: a page file (segments trimmed,
//   percent-decoded, empty ones skipped, joined with '/'; nothing means
//   "index.htm"); 404 "text/plain" with a short notice when missing. Served
//   to any initiator.
// - client://zan_carvester/file/PATH: the local file at PATH (one segment,
//   percent-decoded, '\' taken as a separator). Only an absolute path
//   without "." or ".." steps to a regular file below 4 GiB is read; any
//   other path, and a file that cannot be read, gives 500 "BAD".
// - client://zan_carvester/file/KEY/ENTRY: the bytes of an entry of the
//   archive opened under KEY.
// - client://zan_carvester/file/KEY/ENTRY/FRAME?OPTIONS: frame FRAME (the
//   number in the last part of the segment, so "12.png" is 12) of the
//   sprite entry, rendered as a PNG picture with the options GLOWLAYER,
//   COLORMULTIPLY, LINEARDODGE, PALETTEINDEX, EXTPALETTE and ALLPALETTES
//   (a palette grid "width,height,gapX,gapY"), served from the render cache
//   when the same URL was rendered before; 500 "BAD" when it cannot be
//   rendered, followed by a line break and why (for the user). Every archive
//   request first forgets the pictures not asked for in 10 seconds.
// - client://zan_carvester/file?command=cleancache: empties the render
//   cache; 200 "OK".
// The file branch answers only trusted initiators, is refused for an
// archive that is not open (or stays busy for the lock's wait), an entry
// that cannot be read or a picture that cannot be encoded, and its answers
// carry "Cache-Control: No-cache".
//
// Thread-safe: requests may be answered on several threads at once. A
// request for a busy archive waits for it (at most the lock's wait).
SchemeReply HandleClientRequest(ZANKaCore& core, std::u16string_view url, SchemeInitiator initiator);

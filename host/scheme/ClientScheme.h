#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/SharedBytes.h"
#include "host/scheme/LocalFileBody.h"

class ZANKaCore;
struct RenderSize;

// The answer to one "client" URL.
struct SchemeReply {
  enum Kind {
    Answered,  // status, type and body (or file) are set
    Refused,   // the request fails; nothing is served
  };
  Kind kind = Refused;
  int status = 0;
  std::string mimeType;
  SharedBytesPtr body;    // the bytes of the answer, unless it is a local file
  LocalFileBodyPtr file;  // a local file, read as it is served; set instead of body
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
//   percent-decoded, '\' taken as a separator), opened at once and served as
//   the browser reads it (reply.file), never read into memory whole. Only an
//   absolute path without "." or ".." steps to a regular file below 4 GiB is
//   opened; any other path, and a file that cannot be opened, gives 500
//   "BAD".
// - client://zan_carvester/file/KEY/ENTRY: the bytes of an entry of the
//   archive opened under KEY.
// - client://zan_carvester/file/KEY/ENTRY/FRAME?OPTIONS: frame FRAME (the
//   number in the last part of the segment, so "12.png" is 12) of the
//   sprite entry, rendered as a PNG picture with the options GLOWLAYER,
//   COLORMULTIPLY, LINEARDODGE, PALETTEINDEX, EXTPALETTE and ALLPALETTES
//   (a palette grid "width,height,gapX,gapY"), served from the render cache
//   when the same URL was rendered before; 500 "BAD" when it cannot be
//   rendered, followed by a line break and why (for the user). Every archive
//   request first forgets the pictures not asked for in 10 seconds. A render
//   first takes its share of the core's render budget (FrameRequestBytes),
//   waiting for it at most the core's renderBudgetWait without holding the
//   archive; a frame that needs more than the whole budget, or whose share
//   does not come free in time, is 500 "BAD" with its reason. The answer's
//   picture keeps its share for as long as it lives (in the cache, or while
//   it is served); the render's raw picture is let go as soon as it is
//   encoded.
// - client://zan_carvester/file?command=cleancache: empties the render
//   cache; 200 "OK".
// The file branch answers only trusted initiators, is refused for an
// archive that is not open, an entry that cannot be read or a picture that
// cannot be encoded, and its answers carry "Cache-Control: No-cache".
//
// Thread-safe: requests may be answered on several threads at once. A
// request for an archive that a worker holds is answered 503 "busy" at once
// (the worker may be waiting for the page); one held by anybody else is
// waited for, and answered "busy" as well when it stays busy for the
// registry's lock wait (ArchiveRegistry.h).
SchemeReply HandleClientRequest(ZANKaCore& core, std::u16string_view url, SchemeInitiator initiator);

// Whether url asks for a page file (client://zan_carvester/ui/...): its
// answer takes a lookup in memory and nothing else, so it can be given on
// the calling thread, never behind the requests that read archives.
bool IsUiFileRequest(std::u16string_view url);

// The bytes of the render budget that the request for a frame measured as
// `size` (Vro::MeasureRender) takes: the render's own peak, or the picture
// beside its PNG file while it is encoded, whichever is more.
uint64_t FrameRequestBytes(const RenderSize& size);

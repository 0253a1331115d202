#pragma once

#include <cstdint>
#include <string>

#include "common/http/HttpDownloader.h"
#include "host/script/ReportChannel.h"

class ArchiveRegistry;

// What one "addDownloadTask" call asks for.
struct DownloadRequest {
  std::u16string urls;          // one URL a line ('\n')
  std::u16string destinations;  // one destination a line, matching the URLs by position
  std::u16string tag;           // handed back in every report
  std::u16string userAgent;     // empty: the downloader's own
};

// The kinds of download report (the last of the nine values the page gets).
enum DownloadState : int32_t {
  kDownloadAsk = 0,            // a URL is about to start
  kDownloadRunning = 1,        // sent again and again while it downloads
  kDownloadComplete = 2,       // it ended complete
  kDownloadCannotOpen = -5,    // its destination cannot be written
  kDownloadIncomplete = -6,    // it ended incomplete or failed
};

// The download worker: fetches the URLs one after the other, each with a
// downloader of its own (HttpDownloader.h, ten connections), each into its
// destination, and tells the page about it through channel. Returns the
// worker's exit code, always 0.
//
// Destinations ('\' read as '/'): a line that starts with '/' is used as it
// is; any other non-empty line is a place beneath the system's temporary
// folder and stays there as extraction's names stay in their folder (no
// ".." step, no drive such as "D:\x", which names no place on this system,
// and no symbolic link beneath the folder followed): a line that could leave
// it cannot be written; an empty or missing line is a new temporary file.
// The folders of a destination are made first; those the task made that
// hold nothing once it has ended (every URL into them failed, was skipped or
// cancelled) are removed again. The file of an archive open in the program
// is never a destination: it cannot be written, and an archive opened there
// while the URL downloads makes the URL end incomplete ("<path> is an
// archive open in the program"). The bytes go
// into a temporary file beside the destination, which takes its place only
// when the URL has arrived complete: a download that fails, is stopped or
// skipped never leaves a partial file and never harms a file that was at
// the destination before. A temporary file that the worker chose itself as
// the destination is removed again when its URL did not arrive complete.
//
// Reports (with a callback only; each waits for the page's integer answer,
// a non-integer answer counting as the state's preset):
// - kDownloadAsk before each attempt: 0 go on, 2 ask again, 1 skip the URL,
//   -1 cancel it and the rest; other answers go on (preset 0);
// - kDownloadCannotOpen when the destination cannot be written: 0 take a new
//   temporary file, 2 try the same path again, 1 skip, -1 cancel the rest,
//   other answers download without a file, which fails (preset 1);
// - kDownloadRunning while the transfer runs, at most about ten times a
//   second: 0 go on; any other answer stops the transfer, and then 1 skips
//   to the next URL, -1 cancels the rest, other answers end the URL as usual
//   (preset 0; the workers being stopped count as -1);
// - kDownloadComplete or kDownloadIncomplete at the end: 2 downloads the URL
//   again (asking kDownloadAsk first), -1 cancels the rest, other answers go
//   on to the next URL (preset 0). A report of kDownloadIncomplete says why
//   in a tenth value ("not found (404)", "cannot connect to ...: Connection
//   refused", "timed out: ..."), and so does one of kDownloadCannotOpen (an
//   archive open in the program, a line that leaves the temporary folder,
//   a file that cannot be written); the others carry empty text there.
// While the workers are being stopped every other wait ends with its preset.
// Without a callback nothing is reported and every question takes its
// default way; the worker sleeps until each transfer has ended.
//
// The taskbar shows "busy" while a URL starts, its progress while it
// downloads (with a callback) and nothing at the end.
//
// archives: the open archives, whose files are left alone.
int32_t RunDownloadTask(ReportChannel& channel, ArchiveRegistry& archives, const DownloadRequest& request,
                        const HttpDownloader::Settings& settings = {});

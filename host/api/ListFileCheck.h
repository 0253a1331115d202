#pragma once

#include <cstdint>
#include <string>

class ReportChannel;

// What the walk of a list file does besides reporting each record.
enum class ListFileCheck {
  kNone,    // report only
  kSize,    // compare the size of each listed file that exists
  kDigest,  // and its digest (SHA-256 or MD5, as listed)
};

// Exit codes of the walk.
enum : int32_t {
  kListWalked = 0,
  kListNotOpened = 1,
  kListNotLoaded = 2,
  kListStopped = 3,  // the page answered -1, or the workers are being stopped
};

// Walks the list file at listPath ("zanka_EnumListFile"), reporting every
// record ("EnumListFile", subject "path\nsize\nflag\ndigest type\ndigest",
// target the list's path; -1 stops, 1 goes to the next record, 2 reports it
// again) and checking the listed files as asked. A listed file is looked for
// below the list's folder only: a record whose path would lead out of it is
// asked about as a file that does not open. A file that does not exist is
// passed over; one that does not open asks 0x10000001 with the reason (-1
// stops, 1 goes on, 2 opens it again, anything else checks it as having size
// 0xFFFFFFFF); a size or digest that differs asks 0x10000002 or 0x10000003
// (-1 stops, 2 checks again, anything else goes on), with the record's
// subject and, as its one extra, what was found: the file's size (a
// number), or its digest as the record writes one (a text, empty when the
// file cannot be read to its end). Without a page callback each
// question takes the answer 1, so every file is checked and the walk goes on.
//
// Shows taskbar progress while it runs and, with a page callback, ends with
// the final report (subject empty, target the list's path). Returns the exit
// code. Reads files only; writes nothing.
int32_t RunListFileWalk(ReportChannel& channel, const std::u16string& listPath, ListFileCheck check);

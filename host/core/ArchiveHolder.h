#pragma once

#include <cstdint>

// Who takes archives on the calling thread, as the archive registry sees it.
//
// The page's thread must never wait for an archive that a worker holds: the
// worker may be waiting for the page's answer to one of its reports, which
// the page's thread would never give. A worker's hold is therefore long: the
// page's calls and the scheme's requests find such an archive busy at once,
// while short holds (a page call, a frame being rendered) are waited for.
enum class ArchiveHolder : uint8_t {
  // The default: the page's thread and the scheme's threads. Holds are
  // short; an archive a worker holds is busy at once, other holders are
  // waited for (at most the registry's lock wait).
  kPage,
  // A worker whose call answered at once (it reports through a callback).
  // Holds are long; any holder is waited for (at most the lock wait).
  kWorker,
  // A worker whose call waits for it, so the page's thread waits too. Holds
  // are long; an archive another worker holds is busy at once, as for kPage.
  kPageWorker,
};

// Makes the calling thread count as holder for as long as the scope lives.
// Scopes nest; each thread starts as kPage.
class ArchiveHolderScope {
 public:
  explicit ArchiveHolderScope(ArchiveHolder holder);
  ~ArchiveHolderScope();
  ArchiveHolderScope(const ArchiveHolderScope&) = delete;
  ArchiveHolderScope& operator=(const ArchiveHolderScope&) = delete;

  // What the calling thread counts as now.
  static ArchiveHolder Current();

 private:
  ArchiveHolder previous_;
};

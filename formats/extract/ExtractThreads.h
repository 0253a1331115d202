#pragma once

// How many threads copy the entries of one Vro::ExtractSubFiles call from an
// archive file (4 unless set). 1 copies them on the calling thread, one after
// the other. Process-wide; a call reads it when it starts.
void SetExtractCopyThreads(unsigned threads);
unsigned ExtractCopyThreads();

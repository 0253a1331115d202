#pragma once

#include <chrono>
#include <string>
#include <vector>

class PinPack;

// Asks the update servers for the launcher's manifest.
//
// All servers are asked at once, each by a downloader of its own with two
// connections and the user agent "Movra", into a memory stream of its own,
// so a server that never answers costs no more time than the others take. A
// server answers when its download completes and the bytes parse as an
// option container with the manifest key; the first answer wins (of answers
// read at the same moment, the one of the server earlier in the list), and
// the other downloads are stopped. A server that takes longer than
// perServer, or sends more than an option container may hold, is stopped
// and counts as silent.
//
// Returns the index of the server that answered, with manifest holding its
// entries, or -1 when none did (manifest is then empty). Diagnostics name
// each server that failed and why.
int FetchManifest(const std::vector<std::u16string>& urls, PinPack& manifest,
                  std::chrono::milliseconds perServer = std::chrono::seconds(15));

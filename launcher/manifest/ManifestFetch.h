#pragma once

#include <chrono>
#include <string>
#include <vector>

class HttpDownloader;
class PinPack;

// Asks the update servers for the launcher's manifest.
//
// The servers are asked in order, each with two connections and the user
// agent "Movra", into a memory stream that is emptied before every server,
// so what a failed server sent never mixes with the next one's answer. A
// server answers when its download completes and the bytes parse as an
// option container with the manifest key; the first one that does ends the
// search. A server that takes longer than perServer, or sends more than an
// option container may hold, is stopped and counts as silent.
//
// Returns the index of the server that answered, with manifest holding its
// entries, or -1 when none did (manifest is then empty). Diagnostics name
// each server that failed and why.
int FetchManifest(HttpDownloader& downloader, const std::vector<std::u16string>& urls, PinPack& manifest,
                  std::chrono::milliseconds perServer = std::chrono::seconds(15));

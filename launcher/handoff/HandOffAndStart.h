#pragma once

#include <chrono>
#include <string>

class KaMemStream;

// Starts the main program and hands it the manifest (data: the serialised
// option container) through the hand-off of common/handoff: the objects are
// named after the tick count, the program gets " pin:<id>" as its argument,
// and the launcher waits at most wait for the program to take the data.
// Both objects are gone afterwards. True when the program was started;
// otherwise the user was told why (the objects could not be made, or the
// program could not start) and false is returned.
bool HandOffAndStart(const std::u16string& program, KaMemStream& data,
                     std::chrono::milliseconds wait = std::chrono::seconds(10));

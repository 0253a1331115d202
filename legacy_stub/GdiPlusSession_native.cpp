/*
 * Gives each start a new nonzero token and counts the sessions that have not yet been stopped.
 */
#include "legacy_stub/GdiPlusSession_native.h"

namespace {

std::uintptr_t lastToken = 0;
int openSessions = 0;

}  // namespace

namespace helvin {

bool StartGdiPlusSession(std::uintptr_t& token) {
  // The counter is incremented before it is read, so the first token is 1 and never 0.
  token = ++lastToken;
  ++openSessions;
  return true;
}

void StopGdiPlusSession(std::uintptr_t) { --openSessions; }

int OpenGdiPlusSessions() { return openSessions; }

}  // namespace helvin

#pragma once

#include "legacy_stub/GdiPlusSession.h"

namespace helvin {

// Native build only: sessions started and not yet stopped, so tests can see
// that every start is matched by exactly one stop.
int OpenGdiPlusSessions();

}  // namespace helvin

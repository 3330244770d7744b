#pragma once

#include "Hce300Api.h"

#include <string>

// The simulated card device: a shared library of its own (HCE300_Simulator)
// with the four HCE300_* functions, chosen explicitly where no reader is
// attached: the demo studio and the tests. Every call succeeds unless a result
// is set here or by the environment variables LUMENTA_HCE300_OPEN,
// LUMENTA_HCE300_RESET and LUMENTA_HCE300_WRITE (e.g. LUMENTA_HCE300_OPEN=-12
// shows how the program behaves with a reader that is not connected).
namespace Hce300Simulator {

void setOpenResult(int result);
void setResetResult(int result);
void setWriteResult(int result);
// Back to the defaults: every call succeeds, nothing written, closed.
void reset();

bool isOpen();
int openCount();
int closeCount();
int lastPort();
int lastTrack();
// What the last successful write put on the card.
std::string lastWritten();

// Where this library was loaded from (for CardLibrary::load).
std::string libraryPath();

} // namespace Hce300Simulator

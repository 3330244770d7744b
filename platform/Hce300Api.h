#pragma once

// The magnetic card reader/writer library, HCE300_Api. This build drives a
// simulated device (see Hce300Simulator below): studios without a reader run
// on it, and tests set the results it gives. Swipes of a real reader arrive as
// keyboard input ending with Enter, so nothing here reads cards.
//
// Results: HCE300_Open 0 opened, -1 serial port in use or failed, -10 device
// not opened, -12 device not connected. HCE300_Reset 0 reset, -10 opening the
// device failed. HCE300_Write 0 written, anything else an error code.
#ifdef __cplusplus
extern "C" {
#endif

int HCE300_Open(int port);
void HCE300_Close(void);
int HCE300_Reset(int port);
// Waits for a card to be swiped through the armed writer and writes `text`
// (zero-terminated, at most 255 characters) to the track.
int HCE300_Write(int track, const char *text);

#ifdef __cplusplus
}

#include <string>

// Control of the simulated device. The results it gives can be set; the
// environment variables LUMENTA_HCE300_OPEN, LUMENTA_HCE300_RESET and
// LUMENTA_HCE300_WRITE set them for a whole run (e.g. LUMENTA_HCE300_OPEN=-12
// shows how the program behaves without a connected reader).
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

} // namespace Hce300Simulator
#endif

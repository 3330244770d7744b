#pragma once

// The four functions a magnetic card reader/writer library (the studio's
// HCE300_Api driver, or our simulator) exports; the program loads it at
// start (CardLibrary.h). Swipes of a real reader arrive as keyboard input
// ending with Enter, so nothing here reads cards.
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
#endif

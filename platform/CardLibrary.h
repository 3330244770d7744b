#pragma once

#include <QString>

// The card reader/writer as the program reaches it: a shared library with
// the four HCE300_* functions (Hce300Api.h), loaded at start. A studio that
// owns a reader puts its driver beside the program (HCE300_Api: libHCE300_Api.so,
// HCE300_Api.so or HCE300_Api.dll) or names it in Config.ini:
//
//   [CardDevice]
//   library=/opt/reader/libHCE300_Api.so
//
// The simulator (HCE300_Simulator, Hce300Simulator.h) is such a library too,
// chosen the same way, or with the environment variable LUMENTA_CARD_LIBRARY
// (the demo studio and the tests). Without a library every call answers as a
// device that is not connected: nothing reports success.
namespace CardLibrary {

// Results of a device that is not there: HCE300_Open's "not connected", and
// HCE300_Reset's "opening the device failed"; writes fail with NotConnected.
constexpr int NotConnected = -12;
constexpr int NotOpened = -10;

// The library to load: `configured` (Config.ini, relative to the program's
// folder) when given, else LUMENTA_CARD_LIBRARY, else HCE300_Api beside the
// program. Empty when none of them exists.
QString locate(const QString &configured);
// Loads a library and resolves its four functions; false, with the reason in
// *error, when it cannot be loaded or lacks one of them (nothing is then loaded).
bool load(const QString &path, QString *error = nullptr);
void unload();
bool isLoaded();
QString loadedPath();

int open(int port);
void close();
int reset(int port);
int write(int track, const char *text);

} // namespace CardLibrary

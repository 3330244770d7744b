// Small platform services the gateway needs: where the host program lives,
// the temporary directory, the process and thread ids, the trace log and a
// private-profile reader for httpclient.ini.
#pragma once

#include <string>

namespace vantrel {

// Directory of the running executable (not of this library, not the current
// directory), ending with "/". Empty when it cannot be determined, which makes
// file names relative to the current directory.
std::string HostDirectory();

// System temporary directory ending with "/"; the host directory when there is
// no usable one.
std::string TempDirectory();

unsigned long ProcessId();
unsigned long ThreadId();

// Appends one line to trace.log in the host directory. The file is opened on
// first use and stays open until the library is unloaded; each line goes out
// in a single append write, so lines from several threads never interleave.
void TraceLine(const char* text);

// Windows-style private profile lookups (names compared without regard to
// case, first occurrence wins, blanks around names and values trimmed).
std::string ProfileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& fallback);
long ProfileInt(const std::string& path, const std::string& section,
                const std::string& key, long fallback);

}  // namespace vantrel

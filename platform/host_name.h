// This machine's name, as a station names itself in a shared record.
#pragma once

#include <string>

namespace platform {

// The host name (POSIX gethostname; Windows GetComputerNameA, in the
// system's ANSI code page); the empty text when the system gives none.
std::string HostName();

}  // namespace platform

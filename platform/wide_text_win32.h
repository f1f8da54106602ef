// Conversions between the tool's 8-bit texts and the UTF-16 of the Windows
// API. Paths are UTF-8 in the tool on every platform (as the file system's
// bytes are on Linux); this layer turns them into UTF-16 at each Windows
// call and the system's answers back into UTF-8. Only platform/*_win32.cpp
// and the native Windows window (win32/) include this header.
#pragma once

#include <windows.h>
// windows.h names the system's own WriteProfileStringA/W with this macro,
// which would rename platform::WriteProfileString.
#undef WriteProfileString

#include <string>

namespace platform {

// `text` in the code page `codePage` as UTF-16. Each byte sequence the code
// page does not define becomes U+FFFD; for a single-byte code page that
// includes the bytes Windows maps to C1 control characters.
std::wstring ToWide(const std::string& text, UINT codePage);

// `text` as bytes of the code page `codePage`. Characters the code page
// lacks become `replacement`; no best-fit look-alikes are taken, and for a
// single-byte code page C1 control characters count as lacking.
std::string FromWide(const std::wstring& text, UINT codePage, char replacement);

inline std::wstring WidePath(const std::string& utf8Path) {
    return ToWide(utf8Path, CP_UTF8);
}

inline std::string Utf8Path(const std::wstring& widePath) {
    return FromWide(widePath, CP_UTF8, '?');
}

}  // namespace platform

#pragma once
// Text at the edge of the Win32 API: UTF-8 inside the program, UTF-16 for Windows.
#include <string>
#include <string_view>

namespace kovari::platform::windows {

/** UTF-16 of a UTF-8 text (invalid sequences become U+FFFD). */
std::wstring wide(std::string_view utf8);
/** UTF-8 of a UTF-16 text (unpaired surrogates become U+FFFD). */
std::string utf8(std::wstring_view utf16);
/** The system's message for an error code (GetLastError, WSAGetLastError), in UTF-8, without the final line break. */
std::string system_message(unsigned long code);
/** errno's value closest to a Win32 error code. */
int errno_from_win32(unsigned long code);

}  // namespace kovari::platform::windows

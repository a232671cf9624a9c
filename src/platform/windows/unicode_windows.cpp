// Lower case from the system's invariant-locale tables.
#include <windows.h>

#include "platform/unicode.hpp"

namespace kovari::platform {

char32_t lower_case(char32_t cp) {
  wchar_t in[2];
  int n;
  if (cp < 0x10000) {
    in[0] = static_cast<wchar_t>(cp);
    n = 1;
  } else {
    // Code points above U+FFFF go in as a surrogate pair: U+10400 gives 0xD801 then 0xDC00.
    in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    n = 2;
  }
  wchar_t out[4];
  int m = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 4, nullptr, nullptr, 0);
  if (m == 1) return out[0];
  // Two output units are read back only as a pair led by a high surrogate; any other result keeps
  // cp unchanged.
  if (m == 2 && out[0] >= 0xD800 && out[0] < 0xDC00)
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
  return cp;
}

}  // namespace kovari::platform

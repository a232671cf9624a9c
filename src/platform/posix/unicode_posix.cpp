/*
 * Lower-cases one code point with the C library's wide-character tables under a UTF-8 locale,
 * which is opened once and then shared.
 */
#include <locale.h>
#include <wctype.h>

#include "platform/unicode.hpp"

namespace kovari::platform {

namespace {
locale_t utf8_ctype() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}
}  // namespace

char32_t lower_case(char32_t cp) {
  locale_t loc = utf8_ctype();
  // When no UTF-8 locale could be opened, the code point comes back unchanged.
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

}  // namespace kovari::platform

// Compiled by the tests, never built into anything: a `Result` whose caller drops it
// is a compile error under -Werror, so no failure can be ignored by accident.
#include "core/result.hpp"

kovari::Result<int> count() { return 1; }
kovari::Result<void> act() { return {}; }

int main() {
#if defined(DROP_VALUE)
  count();
#elif defined(DROP_VOID)
  act();
#else
  auto counted = count();
  auto acted = act();
  return counted.ok() && acted.ok() ? 0 : 1;
#endif
}

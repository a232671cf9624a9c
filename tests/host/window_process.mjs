// Starting the real window for a test: in a home folder of its own (none of the
// caller's XDG folders), with the page script that the test hook runs.
import { spawn } from 'node:child_process';

/**
 * Starts `program` with `home` as its only home and `scriptFile` as the test
 * hook's page script; standard output and error are piped for the test to read.
 * With `paintIntoWindow`, WebKit paints the page into the X window itself
 * (no compositing), so that a screenshot of the screen shows it.
 */
export function startWindow(program, home, scriptFile, { paintIntoWindow = false } = {}) {
  return spawn(program, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: '',
      XDG_CACHE_HOME: '',
      XDG_CONFIG_HOME: '',
      KOVARI_TEST_SCRIPT: scriptFile,
      ...(paintIntoWindow ? { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } : {}),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}

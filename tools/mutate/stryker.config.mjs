// StrykerJS settings for the TypeScript mutation check (stryker.sh, run from ui/).
// A few of the riskiest sources, one test process, and only the test files that
// exercise them (vitest.config.mts beside this file): a run stays within reason on
// a shared two-core machine.
import { fileURLToPath } from 'node:url';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));

export default {
  mutate: [
    'src/data/recordStore.ts',
    'src/data/envelope.ts',
    'src/lan/collaborator/queue.ts',
    'src/exchange/conflicts.ts',
  ],
  testRunner: 'vitest',
  vitest: { configFile: here('./vitest.config.mts'), related: false },
  coverageAnalysis: 'perTest',
  concurrency: 1,
  timeoutMS: 20000,
  reporters: ['clear-text', 'progress', 'json'],
  jsonReporter: { fileName: here('../../build/stryker/mutation.json') },
  tempDirName: here('../../build/stryker/tmp'),
  cleanTempDir: true,
  thresholds: { high: 90, low: 75, break: null },
};

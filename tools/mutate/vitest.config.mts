// The UI tests run by the TypeScript mutation check (stryker.sh): the project's
// Vitest settings, limited to the test files that exercise the mutated sources
// directly, so that one run stays within a few minutes on a loaded machine.
// The history checker is left out: it plays against the host harness for tens of
// seconds, too long to run once per mutant. (Nothing is imported from the packages
// here: they are installed under ui/.)
import base from '../../ui/vite.config.ts';

export default {
  ...base,
  // Stryker runs the tests in its copy of ui/, the working folder.
  root: process.cwd(),
  test: {
    ...base.test,
    include: [
      'src/data/envelope.test.ts',
      'src/data/recordStore.test.ts',
      'src/exchange/conflicts.test.ts',
      'src/exchange/backup.test.ts',
      'src/exchange/packet.test.ts',
      'src/lan/collaborator/queue.test.ts',
      'src/lan/collaborator/session.test.ts',
      'src/lan/owner/collect.test.ts',
      'src/shell/lanConflict.test.tsx',
      'src/lan/owner/sharing.test.ts',
      'src/workspace/savePath.test.ts',
    ],
  },
};

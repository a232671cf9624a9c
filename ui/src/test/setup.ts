import '@testing-library/jest-dom/vitest';
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/react';

// findBy… and waitFor wait this long before giving up (see testTimeout in vite.config.ts).
configure({ asyncUtilTimeout: 5_000 });

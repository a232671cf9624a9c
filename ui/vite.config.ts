import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const outDir = fileURLToPath(new URL('../dist', import.meta.url));

export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir,
    emptyOutDir: true,
    // The host embeds every file of dist/; keep the asset names stable in shape
    // ("assets/index-<hash>.js") and never inline images as data URLs.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./src/test/setup.ts'],
    // The machine running the tests is shared and often loaded: generous limits
    // keep slow runs from failing, and no test depends on them.
    testTimeout: 30_000,
  },
});

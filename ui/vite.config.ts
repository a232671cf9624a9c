import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const outDir = fileURLToPath(new URL('../dist', import.meta.url));

// Licence notices of the third-party code bundled into dist/, installed with the
// program. Vite lists the bundled packages with their licence texts (build.license);
// the notices are written beside dist/, never into it, since the host embeds and
// serves every file of dist/.
const licensesFile = fileURLToPath(new URL('../build-ui/third-party-licenses.md', import.meta.url));
const licensesInBundle = '.vite/licenses.json';
const nodeModules = fileURLToPath(new URL('./node_modules', import.meta.url));

type BundledLicense = { name: string; version: string; identifier?: string; text?: string };

// Fonts carried inside a package's code keep their own licence, which the package's
// licence file does not state.
const embeddedFontNotices = [
  {
    module: /(^|[\\/])node_modules[\\/]pdfmake[\\/](build[\\/]vfs_fonts|fonts[\\/]Roboto[\\/])/,
    notice: fileURLToPath(new URL('./src/host/fonts/ROBOTO-LICENCE.txt', import.meta.url)),
  },
];

// An Apache-2.0 package's NOTICE file must travel with it, as well as its licence.
function noticeOf(name: string): string | undefined {
  const file = path.join(nodeModules, name, 'NOTICE');
  return existsSync(file) ? readFileSync(file, 'utf8').trim() : undefined;
}

function licensesBesideDist(): Plugin {
  return {
    name: 'kovari:licenses-beside-dist',
    apply: 'build',
    generateBundle: {
      order: 'post',
      handler(_, bundle) {
        const collected = bundle[licensesInBundle];
        if (!collected || collected.type !== 'asset') {
          return this.error(`Vite did not list the licences of the bundled code (${licensesInBundle})`);
        }
        delete bundle[licensesInBundle];
        const packages = JSON.parse(String(collected.source)) as BundledLicense[];
        const parts = ['# Third-party code embedded in KOVARI Trelix', ''];
        for (const p of packages) {
          parts.push(`## ${p.name} ${p.version} (${p.identifier ?? 'licence not stated'})`, '');
          if (p.text) parts.push(p.text, '');
          const notice = noticeOf(p.name);
          if (notice) parts.push('NOTICE:', '', notice, '');
        }
        const bundled = Object.values(bundle).flatMap((item) =>
          item.type === 'chunk' ? item.moduleIds : item.originalFileNames,
        );
        for (const font of embeddedFontNotices) {
          if (bundled.some((id) => font.module.test(id))) parts.push(readFileSync(font.notice, 'utf8').trim(), '');
        }
        mkdirSync(path.dirname(licensesFile), { recursive: true });
        writeFileSync(licensesFile, parts.join('\n'));
      },
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react(), licensesBesideDist()],
  build: {
    outDir,
    emptyOutDir: true,
    license: { fileName: licensesInBundle },
    // The host embeds every file of dist/; keep the asset names stable in shape
    // ("assets/index-<hash>.js") and never inline images as data URLs.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // One style sheet, linked from the page: the first frame is drawn with it while
    // the interface's code is still on its way.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        assetFileNames: (asset) =>
          asset.names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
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

import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  collectNotices,
  noticesMarkdown,
  PREBUILT,
  shimsInsidePrebuilt,
  type BundledLicense,
  type Notice,
} from './notices/thirdPartyNotices.ts';

const outDir = fileURLToPath(new URL('../dist', import.meta.url));

// Licence notices of the third-party code bundled into dist/, installed with the
// program and shown by the about screen. Vite lists the bundled packages with
// their licence texts (build.license); ./notices adds the packages inside
// prebuilt bundles and the NOTICE files. The notices file is written beside
// dist/, never into it, since the host embeds and serves every file of dist/;
// the about screen gets the same list inlined into its code.
const licensesFile = fileURLToPath(new URL('../build-ui/third-party-licenses.md', import.meta.url));
const licensesInBundle = '.vite/licenses.json';
const uiDir = fileURLToPath(new URL('.', import.meta.url));

// Fonts carried inside a package's code keep their own licence, which the package's
// licence file does not state.
const embeddedFontNotices = [
  {
    module: /(^|[\\/])node_modules[\\/]pdfmake[\\/](build[\\/]vfs_fonts|fonts[\\/]Roboto[\\/])/,
    notice: fileURLToPath(new URL('./src/host/fonts/ROBOTO-LICENCE.txt', import.meta.url)),
  },
];

const NOTICES_MODULE = 'virtual:kovari-notices';
const NOTICES_PLACEHOLDER = '__KOVARI_NOTICES_TIERS__';

/** The about screen's list: the packages with their texts, then the other notices (fonts, shims). */
function noticesModule(notices: Notice[], autres: string[]): string {
  return `export const NOTICES_TIERS = ${JSON.stringify({ paquets: notices, autres })};\n`;
}

function thirdPartyNotices(): Plugin {
  let building = false;
  return {
    name: 'kovari:third-party-notices',
    configResolved(config) {
      building = config.command === 'build';
    },
    resolveId(id) {
      return id === NOTICES_MODULE ? `\0${NOTICES_MODULE}` : undefined;
    },
    load(id) {
      if (id !== `\0${NOTICES_MODULE}`) return undefined;
      // The build fills the list in once it knows what it bundled.
      if (building) return `export const NOTICES_TIERS = JSON.parse(${JSON.stringify(NOTICES_PLACEHOLDER)});\n`;
      // Without a bundle (dev server, tests): the run-time dependencies as installed.
      const { dependencies } = JSON.parse(readFileSync(path.join(uiDir, 'package.json'), 'utf8')) as {
        dependencies: Record<string, string>;
      };
      const listed = Object.keys(dependencies).map((name) => ({ name, version: '' }));
      return noticesModule(collectNotices(listed, uiDir), [readFileSync(embeddedFontNotices[0].notice, 'utf8')]);
    },
    generateBundle: {
      order: 'post',
      handler(_, bundle) {
        if (!building) return;
        const collected = bundle[licensesInBundle];
        if (!collected || collected.type !== 'asset') {
          return this.error(`Vite did not list the licences of the bundled code (${licensesInBundle})`);
        }
        delete bundle[licensesInBundle];
        const notices = collectNotices(JSON.parse(String(collected.source)) as BundledLicense[], uiDir);
        const bundled = Object.values(bundle).flatMap((item) =>
          item.type === 'chunk' ? item.moduleIds : item.originalFileNames,
        );
        const others = [
          ...PREBUILT.filter((name) => notices.some((n) => n.nom === name)).map((name) =>
            shimsInsidePrebuilt(name, uiDir),
          ),
          ...embeddedFontNotices
            .filter((f) => bundled.some((id) => f.module.test(id)))
            .map((f) => readFileSync(f.notice, 'utf8')),
        ].filter(Boolean);
        mkdirSync(path.dirname(licensesFile), { recursive: true });
        writeFileSync(licensesFile, noticesMarkdown(notices, others));

        // The about screen's copy, in place of the placeholder its module gave.
        const literal = new RegExp(`(["'\`])${NOTICES_PLACEHOLDER}\\1`, 'g');
        const json = JSON.stringify(JSON.stringify({ paquets: notices, autres: others }));
        let replaced = 0;
        for (const item of Object.values(bundle)) {
          if (item.type !== 'chunk' || !item.code.includes(NOTICES_PLACEHOLDER)) continue;
          item.code = item.code.replace(literal, () => {
            replaced += 1;
            return json;
          });
        }
        if (replaced !== 1) this.error(`the notices placeholder was found ${replaced} times in the bundle, not once`);
      },
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react(), thirdPartyNotices()],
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
    include: ['src/**/*.test.{ts,tsx}', 'notices/**/*.test.ts'],
    setupFiles: ['./src/test/setup.ts'],
    // The machine running the tests is shared and often loaded: generous limits
    // keep slow runs from failing, and no test depends on them.
    testTimeout: 30_000,
  },
});

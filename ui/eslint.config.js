// Lint rules of the user interface. `make lint` runs them (with a cache under
// node_modules/.cache), `make format` applies their automatic fixes.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import globals from 'globals';

export default tseslint.config(
  { ignores: ['node_modules/', 'test-results/', '../dist/', '**/*.d.ts'] },
  js.configs.recommended,
  {
    // TypeScript, checked with the types of the projects in tsconfig.json.
    files: ['**/*.{ts,tsx}'],
    extends: [tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: {
        projectService: { allowDefaultProject: ['bench/*.ts'] },
        tsconfigRootDir: import.meta.dirname,
      },
    },
    rules: {
      // Parameters and destructured names starting with _ are unused on purpose (as for tsc).
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_' },
      ],
      // Record fields are loosely typed values read from storage; String() on them is their text form.
      '@typescript-eslint/no-base-to-string': 'off',
      // Props and interfaces declare callbacks in method style; none of them uses `this`.
      '@typescript-eslint/unbound-method': 'off',
      // React ignores what an event handler returns: async handlers are fine as props.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      // Several async functions implement a Promise-returning interface without awaiting anything.
      '@typescript-eslint/require-await': 'off',
    },
  },
  {
    files: ['src/**/*.tsx'],
    extends: [jsxA11y.flatConfigs.recommended],
  },
  {
    // The rules of hooks only: the interface is not built with the React Compiler, and the
    // plugin's other rules judge code by what that compiler can optimise (and run it on every file).
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      // A missing or extra dependency of a hook is a fault here, not a hint.
      'react-hooks/exhaustive-deps': 'error',
      // The lock screen opens on the PIN field, the one thing the user types there.
      'jsx-a11y/no-autofocus': 'off',
    },
  },
  {
    // Tests read untyped JSON, PDF descriptions and fakes on purpose, and pass mocks around.
    files: [
      'src/**/*.test.{ts,tsx}',
      'src/**/*.test-util.{ts,tsx}',
      'src/**/*.bench.ts',
      'src/test/**',
      'notices/**/*.test.ts',
    ],
    rules: {
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
    },
  },
  {
    // Scripts run by Node: the browser tests, benchmarks and build helpers.
    files: ['**/*.{js,mjs,cjs}'],
    languageOptions: { globals: { ...globals.node } },
    rules: { 'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }] },
  },
  {
    // Page code of the browser tests runs inside Chromium through page.evaluate.
    files: ['e2e/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);

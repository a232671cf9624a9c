// The layers of the user interface. Imports point one way, downwards:
//
//   shell                                            the root: faces, frame, navigation, screens
//     ↓
//   access · workspace · documents · exchange · lan · training · help   one folder per subsystem
//     ↓
//   components                                       shared view pieces
//     ↓
//   data · host                                      records, journal, storage, profile · the bridge
//
// Two subsystems never import each other: they meet through data, components, or
// a small interface the shell hands down. `make test` runs this check.

const SUBSYSTEMS = '(access|workspace|documents|exchange|lan|training|help)';
const FOLDERS = `(data|host|components|${SUBSYSTEMS.slice(1, -1)}|shell|test)`;

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'base-vers-le-haut',
      comment: 'data and host sit at the bottom: they import only data and host.',
      severity: 'error',
      from: { path: '^src/(data|host)/' },
      to: { path: '^src/', pathNot: '^src/(data|host)/' },
    },
    {
      name: 'composants-vers-le-haut',
      comment: 'Shared view pieces import only data, host and other shared pieces.',
      severity: 'error',
      from: { path: '^src/components/' },
      to: { path: '^src/', pathNot: '^src/(data|host|components)/' },
    },
    {
      name: 'sous-systeme-vers-shell',
      comment: 'A subsystem never imports the shell.',
      severity: 'error',
      from: { path: `^src/${SUBSYSTEMS}/` },
      to: { path: '^src/(shell/|[^/]+$)' },
    },
    {
      name: 'sous-systemes-voisins',
      comment: 'Two subsystems meet through data, components or an interface the shell hands down.',
      severity: 'error',
      from: { path: `^src/${SUBSYSTEMS}/` },
      to: { path: `^src/${SUBSYSTEMS}/`, pathNot: '^src/$1/' },
    },
    {
      name: 'dossier-sans-couche',
      comment: 'Every module of src/ belongs to a layer (entry files stay at the root).',
      severity: 'error',
      from: { path: '^src/', pathNot: `^src/(${FOLDERS}/|[^/]+$)` },
      to: {},
    },
    {
      name: 'vers-la-racine',
      comment: 'The entry files at the root of src/ are imported by nothing.',
      severity: 'error',
      from: { path: '^src/[^/]+/' },
      to: { path: '^src/[^/]+\\.(ts|tsx)$' },
    },
    {
      name: 'import-introuvable',
      comment: 'An import that resolves to nothing is a broken module, not a layer question.',
      severity: 'error',
      from: {},
      // Modules the build itself provides (the licence notices) are not files.
      to: { couldNotResolve: true, pathNot: '^virtual:' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.app.json' },
    enhancedResolveOptions: {
      exportsFields: ['exports'],
      conditionNames: ['import', 'require', 'node', 'default', 'types'],
      extensions: ['.ts', '.tsx', '.js', '.mjs', '.cjs', '.json', '.d.ts'],
    },
    exclude: { path: 'node_modules' },
  },
};

// The layers of the user interface. Imports point one way, downwards:
//
//   shell                                            the root: faces, frame, navigation, screens
//     ↓
//   access · workspace · documents · exchange · lan · training · help   one folder per subsystem
//     ↓
//   components                                       shared view pieces
//     ↓
//   data · host                                      records, journal, storage, profile · the bridge
//     ↓
//   contracts                                        types and constants exchanged through the shell
//
// Two subsystems never import each other: they meet through data, components,
// contracts, or a small interface the shell hands down. No import cycle anywhere,
// type-only imports included. `make test` runs this check.

const SUBSYSTEMS = '(access|workspace|documents|exchange|lan|training|help)';
const FOLDERS = `(contracts|data|host|components|${SUBSYSTEMS.slice(1, -1)}|shell|test)`;

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'base-vers-le-haut',
      comment: 'data and host sit above the contracts only: they import data, host and contracts.',
      severity: 'error',
      from: { path: '^src/(data|host)/' },
      to: { path: '^src/', pathNot: '^src/(data|host|contracts)/' },
    },
    {
      name: 'contrats-seuls',
      comment: 'The shared contracts are the floor: types and constants that import nothing of src/ but each other.',
      severity: 'error',
      from: { path: '^src/contracts/' },
      to: { path: '^src/', pathNot: '^src/contracts/' },
    },
    {
      name: 'composants-vers-le-haut',
      comment: 'Shared view pieces import only data, host and other shared pieces.',
      severity: 'error',
      from: { path: '^src/components/' },
      to: { path: '^src/', pathNot: '^src/(data|host|contracts|components)/' },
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
      comment: 'Two subsystems meet through data, components, contracts or an interface the shell hands down.',
      severity: 'error',
      from: { path: `^src/${SUBSYSTEMS}/` },
      to: { path: `^src/${SUBSYSTEMS}/`, pathNot: '^src/$1/' },
    },
    {
      name: 'sans-boucle',
      comment: 'No module reaches itself through its imports (type-only imports count).',
      severity: 'error',
      from: {},
      to: { circular: true },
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

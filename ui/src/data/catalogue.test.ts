import { describe, expect, it } from 'vitest';
import {
  MODULES,
  MODULE_IDS,
  MODULE_TABLES,
  codeFor,
  computeFields,
  computeKeyFigures,
  defaultValues,
  isMoneyField,
  isModuleTable,
  kpiReading,
  moduleById,
  moduleByTable,
  valueOrZero,
  type RecordValues,
} from './catalogue';
import { validateDate } from './dates';

const m = (id: string) => moduleById(id)!;
const figures = (id: string, records: RecordValues[]) => computeKeyFigures(m(id), records).map((k) => k.valeur);
const examples = (id: string) => m(id).exemples.map((e) => computeFields(m(id), e));

describe('catalogue structure', () => {
  it('lists the five modules in order with their tables', () => {
    expect(MODULE_IDS).toEqual(['module1', 'module2', 'module3', 'module4', 'module5']);
    expect(MODULE_TABLES).toEqual([
      'fiches_reparations',
      'baremes_electro',
      'stocks_composants',
      'clients_fournisseurs',
      'caisse_electro',
    ]);
    expect(moduleByTable('caisse_electro')?.id).toBe('module5');
    expect(moduleById('module9')).toBeUndefined();
    expect(isModuleTable('journal')).toBe(false);
    expect(isModuleTable('stocks_composants')).toBe(true);
  });

  it.each(MODULES.map((mod) => [mod.id, mod] as const))('%s is consistent', (_id, mod) => {
    const keys = mod.champs.map((f) => f.cle);
    expect(new Set(keys).size).toBe(keys.length);
    // exactly one status field, under the key "statut"; the optional notes come last
    expect(mod.champs.filter((f) => f.type === 'statut').map((f) => f.cle)).toEqual(['statut']);
    expect(mod.champs.at(-1)).toMatchObject({ cle: 'observations', type: 'textarea', obligatoire: false });
    expect(mod.colonnes).toHaveLength(6);
    for (const c of [...mod.colonnes, mod.triDefaut.colonne]) expect(keys).toContain(c);
    expect(mod.indicateurs).toHaveLength(mod.id === 'module4' ? 3 : 4);
    expect(mod.documents).toHaveLength(1);
    expect(mod.exemples).toHaveLength(3);
    for (const f of mod.champs) {
      if (f.type === 'select' || f.type === 'statut') expect(f.options?.length).toBeGreaterThan(0);
      if (f.type === 'calcule') expect(f.calcule).toBeTypeOf('function');
    }
    // every example fills every entered field with an allowed value
    for (const ex of mod.exemples) {
      for (const f of mod.champs) {
        if (f.type === 'calcule') {
          expect(ex).not.toHaveProperty(f.cle);
          continue;
        }
        if (f.obligatoire) expect(ex[f.cle]).not.toBe('');
        if (f.options) expect(f.options).toContain(ex[f.cle]);
        if (f.type === 'date') expect(validateDate(ex[f.cle] as string).ok).toBe(true);
        if (f.type === 'entier' || f.type === 'montant') expect(ex[f.cle]).toBeTypeOf('number');
      }
    }
  });

  it('marks money fields by type and by the key of computed fields', () => {
    const money = MODULES.flatMap((mod) => mod.champs.filter(isMoneyField).map((f) => f.cle));
    expect(money).toEqual([
      'prix_unitaire',
      'montant_total',
      'montant_verse',
      'reste_a_payer',
      'cout_revient',
      'prix_unitaire',
      'prix_unitaire',
      'valeur_stock',
      'montant_entree',
      'montant_sortie',
    ]);
  });

  it('shares the six payment options between tickets and cash book', () => {
    const opts = (id: string) => m(id).champs.find((f) => f.cle === 'mode_paiement')!.options;
    expect(opts('module5')).toEqual(opts('module1'));
    expect(opts('module1')).toHaveLength(6);
  });
});

describe('number readings', () => {
  it.each<[unknown, number, number]>([
    ['', 0, 0],
    [undefined, 0, 0],
    [null, 0, 0],
    [false, 0, 0],
    [0, 0, 0],
    ['abc', 0, NaN],
    ['12', 12, 12],
    [7.5, 7.5, 7.5],
  ])('%j reads %d with value-or-zero and %d with the KPI reading', (value, v, k) => {
    expect(valueOrZero(value)).toBe(v);
    expect(kpiReading(value)).toBe(k);
  });
});

describe('default values', () => {
  it('applies the code rule, today, the first option, else the empty text', () => {
    const at = new Date(2026, 10, 20, 9, 30);
    const time = at.getTime();
    const at42 = new Date(time - (time % 10000) + 42);
    const d = defaultValues(m('module1'), at42);
    expect(d.numero_ticket).toBe('TLX-TK-0042');
    expect(d.date_depot).toBe('20/11/2026');
    expect(d.date_retrait).toBe('20/11/2026');
    expect(d.appareil_modele).toBe('Téléviseur LED / Smart TV');
    expect(d.statut).toBe('Déposé / En diagnostic');
    expect(d.nom_client).toBe('');
    expect(d.quantite).toBe('');
    expect(d.montant_total).toBe('');
    // the four digits repeat every ten seconds
    expect(defaultValues(m('module1'), new Date(at42.getTime() + 10_000)).numero_ticket).toBe('TLX-TK-0042');
    expect(defaultValues(m('module5'), at42).numero_piece).toBe('CAI-TLX-0042');
  });
});

describe('codes', () => {
  const at = (last4: number) => new Date(1_765_000_000_000 + last4);
  const range = (prefix: string, from: number, to: number, width = 4) =>
    Array.from({ length: to - from }, (_, i) => prefix + String(from + i).padStart(width, '0'));
  it.each<[string, number, string[], string]>([
    ['free: the clock digits', 42, [], 'P-0042'],
    ['taken: the next free one', 42, ['P-0042', 'P-0043', 'P-0045'], 'P-0044'],
    ['codes of other forms do not count', 42, ['P-42', 'P-00042', 'X-0042'], 'P-0042'],
    ['after 9999 comes 0000', 9998, ['P-9998', 'P-9999'], 'P-0000'],
    ['all ten thousand taken: five digits', 42, range('P-', 0, 10_000), 'P-00042'],
  ])('%s', (_, last4, taken, code) => {
    expect(codeFor('P-', at(last4), new Set(taken))).toBe(code);
  });

  it('300 codes drawn in the same millisecond are all different', () => {
    const taken = new Set<string>();
    for (let i = 0; i < 300; i++) taken.add(codeFor('TLX-TK-', at(9900), taken));
    expect(taken.size).toBe(300);
  });
});

describe('computed fields', () => {
  it.each<[string, RecordValues, RecordValues]>([
    [
      'module1',
      { quantite: 2, prix_unitaire: 9000, montant_verse: 5000 },
      { montant_total: 18000, reste_a_payer: 13000 },
    ],
    ['module1', { quantite: '', prix_unitaire: 9000, montant_verse: 0 }, { montant_total: 0, reste_a_payer: 0 }],
    ['module1', { quantite: 'abc', prix_unitaire: 9000 }, { montant_total: 0, reste_a_payer: 0 }],
    [
      'module1',
      { quantite: 1, prix_unitaire: 10000, montant_verse: 25000 },
      { montant_total: 10000, reste_a_payer: 0 },
    ],
    ['module1', { quantite: -3, prix_unitaire: 1000 }, { montant_total: 0, reste_a_payer: 0 }],
    ['module2', { prix_unitaire: 20000, cout_revient: 8500 }, { marge_unitaire: 11500 }],
    ['module2', { prix_unitaire: 5000, cout_revient: 8500 }, { marge_unitaire: 0 }],
    ['module3', { stock_actuel: '3', prix_unitaire: 1200 }, { valeur_stock: 3600 }],
  ])('%s %j gives %j', (id, input, expected) => {
    const out = computeFields(m(id), { keep: 'x', ...input });
    expect(out).toMatchObject({ keep: 'x', ...expected });
  });
});

describe('key figures', () => {
  it('reads the examples as the shop expects', () => {
    expect(figures('module1', examples('module1'))).toEqual([118000, 50000, 2, 3]);
    expect(figures('module2', examples('module2'))).toEqual([74500, 45500, 3, 3]);
    expect(figures('module3', examples('module3'))).toEqual([196800, 1, 2, 3]);
    expect(figures('module4', examples('module4'))).toEqual([2, 1, 3]);
    expect(figures('module5', examples('module5'))).toEqual([68000, 51000, 17000, 3]);
  });

  it('leaves "Annulée" tickets out of both sums and reads the stored totals', () => {
    const rs = [
      { montant_total: 1000, reste_a_payer: 400, statut: 'Annulée' },
      { montant_total: 500, reste_a_payer: 100, statut: 'Déposé / En diagnostic', quantite: 99 },
    ];
    expect(figures('module1', rs)).toEqual([500, 100, 2, 2]);
  });

  it('lets a non-numeric stored amount spoil the sum, as the KPI reading says', () => {
    expect(figures('module5', [{ montant_entree: 'abc', montant_sortie: 10 }])[0]).toBeNaN();
  });

  it('recomputes the module2 margin and skips archived rates', () => {
    const rs = [
      { prix_unitaire: 100, cout_revient: 40, marge_unitaire: 999, statut: 'Actif' },
      { prix_unitaire: 100, cout_revient: 140, statut: 'Tarif courant' },
      { prix_unitaire: 500, cout_revient: 1, statut: 'Archivé' },
    ];
    expect(figures('module2', rs)).toEqual([60, 180, 2, 3]);
  });

  it('counts a part at its threshold, and a "Rupture" above it, as under threshold', () => {
    const rs = [
      { stock_actuel: 4, seuil_alerte: 4, statut: 'Disponible' },
      { stock_actuel: 9, seuil_alerte: 4, statut: 'Rupture' },
      { stock_actuel: 9, seuil_alerte: 4, statut: 'Disponible' },
    ];
    expect(figures('module3', rs)[1]).toBe(2);
  });

  it('gives zero sums and counts over an empty list', () => {
    for (const mod of MODULES) {
      expect(computeKeyFigures(mod, []).every((k) => k.valeur === 0)).toBe(true);
    }
  });
});

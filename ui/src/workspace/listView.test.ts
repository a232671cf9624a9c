import { describe, expect, it } from 'vitest';
import { computeFields, MODULES, moduleById, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import {
  allSelected,
  columnTotal,
  columnWidth,
  countLine,
  displayedRecords,
  displayKey,
  fold,
  listKeyFigures,
  loadOrder,
  mobileAlign,
  mobileColumns,
  mobileShortLabel,
  nextSort,
  recordSummary,
  searchLine,
  sortRecords,
  statusColour,
  trimSelection,
  whatsappLink,
} from './listView';

const mod = (id: string): ModuleDefinition => moduleById(id)!;

/** The examples of a module as the store writes them. */
function examples(id: string): RecordValues[] {
  const m = mod(id);
  return m.exemples.map((e, i) => ({
    ...computeFields(m, { ...e }),
    id: `ex-${id}-${i + 1}`,
    op_uuid: `op-ex-${id}-${i + 1}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T08:00:00.000Z',
    modifie_le: `2026-12-01T08:00:0${i}.000Z`,
    est_exemple: true,
    est_formation: false,
  }));
}

function real(id: string, values: RecordValues, n = 1): RecordValues {
  return {
    ...computeFields(mod(id), values),
    id: `00000000-0000-4000-8000-00000000000${n}`,
    op_uuid: `op-${n}`,
    version_enregistrement: 1,
    cree_le: '2026-12-02T08:00:00.000Z',
    modifie_le: `2026-12-02T08:00:0${n}.000Z`,
    est_exemple: false,
    est_formation: false,
  };
}

const query = (m: ModuleDefinition, over: Partial<Parameters<typeof displayedRecords>[2]> = {}) => ({
  search: '',
  filter: 'TOUS',
  column: m.triDefaut.colonne,
  direction: m.triDefaut.sens,
  ...over,
});

describe('loading order', () => {
  it('keeps the records of the current mode, newest change first', () => {
    const rs = [
      { id: 'a', modifie_le: '2026-01-01T00:00:00.000Z' },
      { id: 'b', modifie_le: '2026-03-01T00:00:00.000Z', est_formation: true },
      { id: 'c', modifie_le: '2026-02-01T00:00:00.000Z', est_formation: false },
      { id: 'd' },
    ];
    expect(loadOrder(rs, false).map((r) => r.id)).toEqual(['c', 'a', 'd']);
    expect(loadOrder(rs, true).map((r) => r.id)).toEqual(['b']);
  });
});

describe('search', () => {
  const m1 = mod('module1');
  const ex = examples('module1');
  it.each([
    ['pret', ['TLX-TK-001']],
    ['PRÊT', ['TLX-TK-001']],
    ['  congelateur ', ['TLX-TK-002']],
    ['true', ['TLX-TK-002', 'TLX-TK-001', 'TLX-TK-003']],
    ['ex-module1-3', ['TLX-TK-003']],
    ['2026-12-01T08:00:01', ['TLX-TK-002']],
    ['introuvable', []],
  ])('"%s" finds %j', (text, tickets) => {
    const shown = displayedRecords(ex, m1, query(m1, { search: text }));
    expect(shown.map((r) => r.numero_ticket)).toEqual(tickets);
  });

  it('folds accents and case of both sides', () => {
    expect(fold('  Électroménager ')).toBe('electromenager');
    expect(searchLine({ a: 'Électroménager', b: undefined, c: 3, d: false })).toBe('electromenager  3 false');
  });

  it('sees a replaced record, not a stale cached line', () => {
    const before = { id: 'x', nom_client: 'Ancien' };
    const after = { ...before, nom_client: 'Nouveau' };
    expect(searchLine(before)).toContain('ancien');
    expect(searchLine(after)).toContain('nouveau');
  });
});

describe('status filter', () => {
  it('keeps the exact status text and combines with search', () => {
    const m1 = mod('module1');
    const ex = examples('module1');
    expect(displayedRecords(ex, m1, query(m1, { filter: 'Espèces' }))).toHaveLength(0);
    expect(displayedRecords(ex, m1, query(m1, { filter: 'Retiré, Garanti & Soldé' })).map((r) => r.id)).toEqual([
      'ex-module1-3',
    ]);
    expect(displayedRecords(ex, m1, query(m1, { filter: 'Retiré, Garanti & Soldé', search: 'tele' }))).toHaveLength(0);
  });
});

describe('sort', () => {
  const m1 = mod('module1');
  it('sorts dates as AAAA-MM-JJ, a date in another form as its raw text', () => {
    const rs = [
      { id: '1', date_depot: '26/11/2026' },
      { id: '2', date_depot: '05/12/2025' },
      { id: '3', date_depot: '1/2/2026' },
      { id: '4', date_depot: '25/11/2026' },
    ];
    expect(sortRecords(rs, m1, 'date_depot', 'asc').map((r) => r.id)).toEqual(['3', '2', '4', '1']); // '1/2/2026' is raw text: '1/' < '20'
    expect(sortRecords(rs, m1, 'date_depot', 'desc').map((r) => r.id)).toEqual(['1', '4', '2', '3']);
  });

  it('sorts amounts by value, unreadable and empty values as 0', () => {
    const rs = [
      { id: 'a', montant_total: 9000 },
      { id: 'b', montant_total: 10000 },
      { id: 'c', montant_total: 'abc' },
      { id: 'd', montant_total: '' },
      { id: 'e', montant_total: -5 },
    ];
    expect(sortRecords(rs, m1, 'montant_total', 'asc').map((r) => r.id)).toEqual(['e', 'c', 'd', 'a', 'b']);
  });

  it('sorts a computed number that is not money by value too', () => {
    const m2 = mod('module2');
    const rs = [
      { id: 'a', marge_unitaire: 9000 },
      { id: 'b', marge_unitaire: 10000 },
      { id: 'c', marge_unitaire: 800 },
    ];
    expect(sortRecords(rs, m2, 'marge_unitaire', 'asc').map((r) => r.id)).toEqual(['c', 'a', 'b']);
  });

  it('sorts text under French collation, stably', () => {
    const rs = [
      { id: '1', nom_client: 'Zoé' },
      { id: '2', nom_client: 'élodie' },
      { id: '3', nom_client: 'Emile' },
      { id: '4', nom_client: 'Élodie' },
      { id: '5', nom_client: 'Zoé' },
    ];
    const asc = sortRecords(rs, m1, 'nom_client', 'asc').map((r) => r.id);
    expect(asc.slice(0, 3).sort()).toEqual(['2', '3', '4']);
    expect(asc.slice(3)).toEqual(['1', '5']);
    // Equal keys keep the loading order in both directions.
    expect(
      sortRecords(rs, m1, 'nom_client', 'desc')
        .map((r) => r.id)
        .slice(0, 2),
    ).toEqual(['1', '5']);
  });

  it('a header click flips the current column and starts another ascending', () => {
    expect(nextSort({ column: 'a', direction: 'asc' }, 'a')).toEqual({ column: 'a', direction: 'desc' });
    expect(nextSort({ column: 'a', direction: 'desc' }, 'a')).toEqual({ column: 'a', direction: 'asc' });
    expect(nextSort({ column: 'a', direction: 'desc' }, 'b')).toEqual({ column: 'b', direction: 'asc' });
  });

  it('module1 by date ascending gives 25, 26, 27 November', () => {
    const shown = displayedRecords(examples('module1'), m1, query(m1, { column: 'date_depot', direction: 'asc' }));
    expect(shown.map((r) => r.date_depot)).toEqual(['25/11/2026', '26/11/2026', '27/11/2026']);
  });
});

describe('key figures and header line', () => {
  it.each([
    ['module1', [118000, 50000, 2, 3]],
    ['module2', [74500, 45500, 3, 3]],
    ['module3', [196800, 1, 2, 3]],
    ['module4', [2, 1, 3]],
    ['module5', [68000, 51000, 17000, 3]],
  ])('%s over the examples alone', (id, values) => {
    const ex = examples(id);
    expect(listKeyFigures(mod(id), ex).map((k) => k.valeur)).toEqual(values);
    expect(countLine(ex, true)).toBe('3 éléments (exemples)');
  });

  it('covers only real records once one exists, while the examples stay listed', () => {
    const m1 = mod('module1');
    const rs = [
      ...examples('module1'),
      real('module1', { quantite: 2, prix_unitaire: 9000, montant_verse: 5000, statut: 'Déposé / En diagnostic' }),
    ];
    expect(listKeyFigures(m1, rs).map((k) => k.valeur)).toEqual([18000, 13000, 1, 1]);
    expect(countLine(rs, true)).toBe('4 éléments');
  });

  it('follows search and filter', () => {
    const m1 = mod('module1');
    const shown = displayedRecords(examples('module1'), m1, query(m1, { search: 'congel' }));
    expect(listKeyFigures(m1, shown).map((k) => k.valeur)).toEqual([55000, 25000, 1, 1]);
  });

  it.each([
    [0, true, '0 élément'],
    [1, true, '1 élément'],
    [2, false, '2 éléments · Lecture seule'],
  ])('%i real record(s), write %s: "%s"', (n, canWrite, text) => {
    const rs = Array.from({ length: n }, (_, i) => real('module1', {}, i + 1));
    expect(countLine(rs, canWrite)).toBe(text);
  });

  it('reads unreadable stored amounts as not a number in the sums (shown as 0)', () => {
    const rs = [real('module5', { montant_entree: 'mille', montant_sortie: 0, statut: 'Validé' })];
    expect(listKeyFigures(mod('module5'), rs)[0].valeur).toBeNaN();
  });
});

describe('status colours', () => {
  const expected: Record<string, string> = {
    'Devis validé / En réparation': 'vert',
    Actif: 'vert',
    'Apprenti actif': 'vert',
    Validé: 'vert',
    'Stock bas à racheter': 'orange',
    'Justificatif en attente': 'orange',
    Archivé: 'gris',
  };
  it('colours every status option of the catalogue as listed, others not at all', () => {
    for (const m of MODULES) {
      for (const option of m.champs.find((f) => f.type === 'statut')!.options!) {
        expect(statusColour(option), option).toBe(expected[option] ?? null);
      }
    }
  });
  it.each([
    ['Annulée', 'rouge'],
    ['En retard', 'rouge'],
    ['Payé', 'vert'],
    ['En cours', 'orange'],
    ['', null],
  ])('%s → %s', (value, colour) => {
    expect(statusColour(value)).toBe(colour);
  });
});

describe('display key', () => {
  it.each([
    ['module1', 'TLX-TK-001'],
    ['module2', 'Remplacement Kit Complet Barres Rétroéclairage LED TV 32 à 43 pouces'],
    ['module3', 'Kits Barres Rétroéclairage LED Universelles 3V/6V (TV 32-43 pouces)'],
    ['module4', mod('module4').exemples[0].nom_complet],
    ['module5', 'CAI-TLX-301'],
  ])('%s names a stored record by its reference, not its id', (id, key) => {
    expect(displayKey(examples(id)[0], mod(id))).toBe(key);
    // Also when the stored record lists its envelope first.
    const { id: rid, ...rest } = examples(id)[0];
    expect(displayKey({ id: rid, ...rest })).toBe(key);
  });
  it('falls back to the id when nothing names the record', () => {
    expect(displayKey({ id: 'abc', numero_ticket: '  ', statut: 'x' })).toBe('abc');
  });
});

describe('wide table columns', () => {
  it.each<[string, (string | undefined)[]]>([
    ['module1', ['11em', '8.5em', undefined, undefined, '8.5em', '8.5em']],
    ['module3', ['11em', undefined, undefined, '6em', '8.5em', '8.5em']],
  ])('%s: amounts, numbers, dates, codes and statuses take their need, texts share the rest', (id, widths) => {
    const m = moduleById(id)!;
    expect(m.colonnes.map((k) => columnWidth(m.champs.find((f) => f.cle === k)!))).toEqual(widths);
  });
});

describe('phone table', () => {
  const EXPECTED: Record<string, [string, string][]> = {
    module1: [
      ['numero_ticket', 'Réf.'],
      ['date_depot', 'Date'],
      ['montant_total', 'Total facture'],
    ],
    module2: [
      ['code_forfait', 'Code tarif'],
      ['designation', 'Réparation'],
      ['cout_revient', 'Coût'],
    ],
    module3: [
      ['code_piece', 'Code pièce'],
      ['designation', 'Composant'],
      ['prix_unitaire', 'Prix'],
    ],
    module4: [
      ['code_contact', 'Code fiche'],
      ['nom_complet', 'Nom / Boutiq'],
      ['statut', 'Statut'],
    ],
    module5: [
      ['numero_piece', 'Réf.'],
      ['date_operation', 'Date'],
      ['montant_entree', 'Entrée caisse'],
    ],
  };
  it.each(Object.keys(EXPECTED))('%s: mobile columns and short labels', (id) => {
    const m = mod(id);
    const cols = mobileColumns(m);
    expect(cols.map((k) => [k, mobileShortLabel(m.champs.find((f) => f.cle === k)!.libelle)])).toEqual(EXPECTED[id]);
  });

  it('keeps a status column last and puts money in place of the last column when full', () => {
    const f = (key: string, type: 'texte' | 'statut' | 'montant') => ({
      cle: key,
      libelle: key,
      type,
      obligatoire: false,
      court: true,
    });
    const m = {
      ...mod('module1'),
      champs: [f('a', 'texte'), f('b', 'texte'), f('c', 'texte'), f('prix', 'montant'), f('statut', 'statut')],
      colonnes: ['a', 'statut', 'b', 'c', 'prix', 'a'],
    };
    expect(mobileColumns(m)).toEqual(['a', 'prix', 'statut']);
  });

  it.each([
    ['Immatriculation du véhicule', 'Véhicule'],
    ['Numéro de contrat', 'Réf.'],
    ['Catégorie appareil', 'Cat.'],
    ['Categorie', 'Cat.'],
    ['Statut du dossier', 'Statut'],
    ['Montant réellement versé', 'Versé'],
    ['Montant attendu (FCFA)', 'Attendu'],
    ['Total des arriérés', 'Arriéré'],
    ['Solde client', 'Solde'],
    ['Coût total travaux', 'Coût'],
    ['Montant HT', 'Montant'],
    ['Prix de vente', 'Prix'],
    ['Observations générales (notes)', 'Observations'],
    ['Téléphone WhatsApp', 'Téléphone'],
    ['Nom / Boutique / Magasin', 'Nom / Boutiq'],
  ])('short label of "%s" is "%s"', (label, short) => {
    expect(mobileShortLabel(label)).toBe(short);
  });

  it('aligns amounts and integers right, statuses and dates centred', () => {
    const m1 = mod('module1');
    const align = (k: string) => mobileAlign(m1.champs.find((f) => f.cle === k)!);
    expect(['montant_total', 'quantite', 'statut', 'date_depot', 'nom_client'].map(align)).toEqual([
      'right',
      'right',
      'center',
      'center',
      'left',
    ]);
  });

  it('totals a money column, skipping what is not a number', () => {
    expect(columnTotal([{ m: 10.105 }, { m: '20' }, { m: 'abc' }, { m: '' }, {}, { m: 0.2 }], 'm')).toBe(30.31);
  });
});

describe('selection', () => {
  it('drops the ids that a new search or filter hides', () => {
    const m1 = mod('module1');
    const ex = examples('module1');
    const selected = new Set(['ex-module1-1', 'ex-module1-2']);
    const shown = displayedRecords(ex, m1, query(m1, { search: 'congel' })).map((r) => String(r.id));
    const trimmed = trimSelection(selected, shown);
    expect([...trimmed]).toEqual(['ex-module1-2']);
    expect(allSelected(trimmed, shown)).toBe(true);
  });
  it('ticks the header box only when every displayed id is selected', () => {
    expect(allSelected(new Set(['a', 'x']), ['a', 'b'])).toBe(false);
    expect(allSelected(new Set(['a', 'b']), ['a', 'b'])).toBe(true);
    expect(allSelected(new Set(), [])).toBe(false);
  });
});

describe('WhatsApp record summary', () => {
  it('lists the filled fields with money in the display currency, and opens with no recipient', () => {
    const record = examples('module1')[0];
    const text = recordSummary(mod('module1'), { ...record, observations: '  ' }, 'Atelier Test', 'FCFA');
    const lines = text.split('\n');
    expect(lines[0]).toBe('*Atelier Test — Fiche dépannage*');
    expect(lines).toContain('- N° ticket dépôt : TLX-TK-001');
    expect(lines).toContain('- Total facture : 45 000 FCFA');
    expect(lines).toContain('- Nb interventions : 1');
    expect(text).not.toContain('N° série');
    const link = whatsappLink(text);
    expect(link.startsWith('https://wa.me/?text=')).toBe(true);
    expect(decodeURIComponent(link.slice('https://wa.me/?text='.length))).toBe(text);
  });
});

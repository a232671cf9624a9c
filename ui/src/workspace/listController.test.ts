import { beforeEach, describe, expect, it } from 'vitest';
import { moduleById, type RecordValues } from '../data/catalogue';
import { clearListMemories, listMemoryOf, RecordList, rowWindow } from './listController';
import { ALL_STATUSES, displayedRecords, type SortDirection } from './listView';

const m1 = moduleById('module1')!;
const STATUTS = ['Déposé / En diagnostic', 'Devis validé / En réparation', 'Testé & Prêt au retrait'];

const ticket = (i: number, over: RecordValues = {}): RecordValues => ({
  id: `id-${i}`,
  numero_ticket: `TLX-TK-${String(i).padStart(3, '0')}`,
  date_depot: `${String(1 + (i % 28)).padStart(2, '0')}/0${1 + (i % 9)}/2026`,
  nom_client: i % 2 ? `Mme Éloïse ${i}` : `M. Koffi ${i}`,
  appareil_modele: i % 3 ? 'Téléviseur LED / Smart TV' : 'Réfrigérateur / Congélateur',
  montant_total: (i * 7919) % 50_000,
  reste_a_payer: i % 5 === 0 ? 0 : 1000 * i,
  statut: STATUTS[i % 3],
  modifie_le: `2026-01-01T00:00:${String(i % 60).padStart(2, '0')}.000Z`,
  ...over,
});

const records = Array.from({ length: 120 }, (_, i) => ticket(i));
const ids = (rs: readonly RecordValues[]) => rs.map((r) => String(r.id));

function loaded(rs: readonly RecordValues[] = records): RecordList {
  const l = new RecordList(m1);
  l.charger(rs);
  return l;
}

beforeEach(() => clearListMemories());

describe('displayed records', () => {
  // Every step is compared with the list computed from scratch: the kept and
  // narrowed results must never differ from it.
  const steps: [string, (l: RecordList) => void][] = [
    ['type "k"', (l) => l.chercher('k')],
    ['type "ko"', (l) => l.chercher('ko')],
    ['type "kof"', (l) => l.chercher('kof')],
    ['type "koffi 1"', (l) => l.chercher('koffi 1')],
    ['erase to "koffi"', (l) => l.chercher('koffi')],
    ['filter a status', (l) => l.filtrer(STATUTS[1])],
    ['type "koffi 2" under the filter', (l) => l.chercher('koffi 2')],
    ['erase to "ko"', (l) => l.chercher('ko')],
    ['every status', (l) => l.filtrer(ALL_STATUSES)],
    ['sort by amount', (l) => l.trier('montant_total')],
    ['type "ko" again, sorted', (l) => l.chercher('kof')],
    ['reverse the amount sort', (l) => l.trier('montant_total')],
    ['accented search without accents', (l) => l.chercher('ELOISE 1')],
    ['a text that is not a prefix of the last', (l) => l.chercher('loise 1')],
    ['no match', (l) => l.chercher('zzz')],
    ['clear filters', (l) => l.effacerFiltres()],
  ];

  it('matches the list computed from scratch after each step', () => {
    const l = loaded();
    for (const [name, step] of steps) {
      step(l);
      const s = l.snapshot();
      const expected = displayedRecords(records, m1, {
        recherche: s.recherche,
        filtre: s.filtre,
        colonne: s.tri.colonne,
        sens: s.tri.sens,
      });
      expect(ids(s.affiches), name).toEqual(ids(expected));
    }
  });

  it('follows records read again: a changed status leaves the filtered list, a new record joins the search', () => {
    const l = loaded();
    l.filtrer(STATUTS[0]);
    l.chercher('koffi');
    const before = ids(l.snapshot().affiches);
    expect(before).toContain('id-0');
    const reread = records.map((r) => (r.id === 'id-0' ? { ...r, statut: STATUTS[1] } : r));
    reread.push(ticket(999, { id: 'id-new', nom_client: 'M. Koffi neuf', statut: STATUTS[0] }));
    l.charger(reread);
    const after = ids(l.snapshot().affiches);
    expect(after).not.toContain('id-0');
    expect(after).toContain('id-new');
  });

  it('tells subscribers of each change, with a new snapshot, and not of a search that did not change', () => {
    const l = loaded();
    let calls = 0;
    const off = l.subscribe(() => calls++);
    const first = l.snapshot();
    l.chercher('koffi');
    expect(calls).toBe(1);
    expect(l.snapshot()).not.toBe(first);
    l.chercher('koffi');
    expect(calls).toBe(1);
    off();
    l.chercher('k');
    expect(calls).toBe(1);
  });

  it('keeps the failure of a read apart from an empty register', () => {
    const l = new RecordList(m1);
    expect(l.snapshot()).toMatchObject({ chargement: true, lectureEchouee: false });
    l.echec();
    expect(l.snapshot()).toMatchObject({ chargement: false, lectureEchouee: true, charges: [] });
    l.charger(records);
    expect(l.snapshot()).toMatchObject({ chargement: false, lectureEchouee: false });
  });

  it('computes the key figures over the displayed records only', () => {
    const l = loaded();
    l.chercher('koffi 1');
    const shown = l.snapshot().affiches;
    const total = shown.reduce((s, r) => s + Number(r.montant_total), 0);
    expect(l.chiffresCles()[0].valeur).toBe(total);
  });
});

describe('sorting', () => {
  it.each<[string, string[], string, SortDirection]>([
    ['default column of the module, newest date first', [], 'date_depot', 'desc'],
    ['another column sorts ascending', ['nom_client'], 'nom_client', 'asc'],
    ['the same column again flips', ['nom_client', 'nom_client'], 'nom_client', 'desc'],
    ['back to the first column ascending', ['nom_client', 'date_depot'], 'date_depot', 'asc'],
  ])('%s', (_name, clicks, colonne, sens) => {
    const l = loaded();
    for (const c of clicks) l.trier(c);
    expect(l.snapshot().tri).toEqual({ colonne, sens });
    const expected = displayedRecords(records, m1, { recherche: '', filtre: ALL_STATUSES, colonne, sens });
    expect(ids(l.snapshot().affiches)).toEqual(ids(expected));
  });
});

describe('selection', () => {
  it('selects and unselects one record, in displayed order', () => {
    const l = loaded();
    l.trier('montant_total');
    l.basculer('id-7');
    l.basculer('id-3');
    l.basculer('id-5');
    l.basculer('id-3');
    const order = ids(l.snapshot().affiches).filter((id) => id === 'id-7' || id === 'id-5');
    expect(l.selectionnes()).toEqual(order);
    expect(ids(l.enregistrementsSelectionnes())).toEqual(order);
  });

  it('the header box selects what is displayed, then nothing', () => {
    const l = loaded();
    l.chercher('koffi 1');
    const shown = ids(l.snapshot().affiches);
    expect(l.toutSelectionne()).toBe(false);
    l.toutBasculer();
    expect([...l.snapshot().selection].sort()).toEqual([...shown].sort());
    expect(l.toutSelectionne()).toBe(true);
    l.toutBasculer();
    expect(l.snapshot().selection.size).toBe(0);
  });

  it('drops what a search hides and what was deleted, and keeps it when nothing changes', () => {
    const l = loaded();
    l.basculer('id-1'); // Mme Éloïse 1
    l.basculer('id-2'); // M. Koffi 2
    l.basculer('id-4');
    l.chercher('koffi');
    expect([...l.snapshot().selection].sort()).toEqual(['id-2', 'id-4']);
    l.chercher('');
    expect([...l.snapshot().selection].sort()).toEqual(['id-2', 'id-4']);
    const kept = l.snapshot().selection;
    l.retirer(['id-99']);
    expect(l.snapshot().selection).toBe(kept);
    l.retirer(['id-2']);
    expect([...l.snapshot().selection]).toEqual(['id-4']);
  });

  it('an empty list has nothing to select', () => {
    const l = loaded([]);
    expect(l.toutSelectionne()).toBe(false);
    l.toutBasculer();
    expect(l.snapshot().selection.size).toBe(0);
  });
});

describe('list memory of a module', () => {
  it('a new opening starts from the last search, filter, sort and scroll position', () => {
    const l = loaded();
    l.chercher('koffi');
    l.filtrer(STATUTS[2]);
    l.trier('nom_client');
    l.positionDefilement = 1234;
    const again = new RecordList(m1);
    expect(again.snapshot()).toMatchObject({
      recherche: 'koffi',
      filtre: STATUTS[2],
      tri: { colonne: 'nom_client', sens: 'asc' },
    });
    expect(again.positionDefilement).toBe(1234);
    expect(listMemoryOf(moduleById('module2')!)).toMatchObject({ recherche: '', filtre: ALL_STATUSES, defilement: 0 });
  });
});

describe('rows drawn for the view', () => {
  // 46 px rows in an 800 px view, 8 more rows each side.
  it.each([
    ['list top in view, 200 px down', 1000, 200, { debut: 0, fin: 22, avant: 0, apres: 978 * 46 }],
    ['list top at the top of the view', 1000, 0, { debut: 0, fin: 26, avant: 0, apres: 974 * 46 }],
    ['scrolled 4 600 px into the list', 1000, -4600, { debut: 92, fin: 126, avant: 92 * 46, apres: 874 * 46 }],
    ['scrolled past a row boundary by 1 px', 1000, -47, { debut: 0, fin: 27, avant: 0, apres: 973 * 46 }],
    ['at the end of the list', 1000, -(1000 * 46 - 800), { debut: 974, fin: 1000, avant: 974 * 46, apres: 0 }],
    ['a list shorter than the view', 5, 300, { debut: 0, fin: 5, avant: 0, apres: 0 }],
    ['the list below the view', 1000, 900, { debut: 0, fin: 8, avant: 0, apres: 992 * 46 }],
    ['the list scrolled far past (after it shrank)', 10, -50_000, { debut: 10, fin: 10, avant: 460, apres: 0 }],
    ['an empty list', 0, 0, { debut: 0, fin: 0, avant: 0, apres: 0 }],
  ])('%s', (_name, count, offset, expected) => {
    const w = rowWindow(count, offset, 800, 46, 8);
    expect(w).toEqual(expected);
    // Drawn rows and the two spaces always make the list's whole height.
    expect(w.avant + (w.fin - w.debut) * 46 + w.apres).toBe(count * 46);
  });
});

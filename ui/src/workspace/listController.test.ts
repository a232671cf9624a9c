import { beforeEach, describe, expect, it } from 'vitest';
import { moduleById, type RecordValues } from '../data/catalogue';
import { clearListMemories, listMemoryOf, RecordList, rowWindow } from './listController';
import { ALL_STATUSES, displayedRecords, type SortDirection } from './listView';

const m1 = moduleById('module1')!;
const STATUSES = ['Déposé / En diagnostic', 'Devis validé / En réparation', 'Testé & Prêt au retrait'];

const ticket = (i: number, over: RecordValues = {}): RecordValues => ({
  id: `id-${i}`,
  numero_ticket: `TLX-TK-${String(i).padStart(3, '0')}`,
  date_depot: `${String(1 + (i % 28)).padStart(2, '0')}/0${1 + (i % 9)}/2026`,
  nom_client: i % 2 ? `Mme Éloïse ${i}` : `M. Koffi ${i}`,
  appareil_modele: i % 3 ? 'Téléviseur LED / Smart TV' : 'Réfrigérateur / Congélateur',
  montant_total: (i * 7919) % 50_000,
  reste_a_payer: i % 5 === 0 ? 0 : 1000 * i,
  statut: STATUSES[i % 3],
  modifie_le: `2026-01-01T00:00:${String(i % 60).padStart(2, '0')}.000Z`,
  ...over,
});

const records = Array.from({ length: 120 }, (_, i) => ticket(i));
const ids = (rs: readonly RecordValues[]) => rs.map((r) => String(r.id));

function loaded(rs: readonly RecordValues[] = records): RecordList {
  const l = new RecordList(m1);
  l.load(rs);
  return l;
}

beforeEach(() => clearListMemories());

describe('displayed records', () => {
  // Every step is compared with the list computed from scratch: the kept and
  // narrowed results must never differ from it.
  const steps: [string, (l: RecordList) => void][] = [
    ['type "k"', (l) => l.search('k')],
    ['type "ko"', (l) => l.search('ko')],
    ['type "kof"', (l) => l.search('kof')],
    ['type "koffi 1"', (l) => l.search('koffi 1')],
    ['erase to "koffi"', (l) => l.search('koffi')],
    ['filter a status', (l) => l.filterBy(STATUSES[1])],
    ['type "koffi 2" under the filter', (l) => l.search('koffi 2')],
    ['erase to "ko"', (l) => l.search('ko')],
    ['every status', (l) => l.filterBy(ALL_STATUSES)],
    ['sort by amount', (l) => l.sortBy('montant_total')],
    ['type "ko" again, sorted', (l) => l.search('kof')],
    ['reverse the amount sort', (l) => l.sortBy('montant_total')],
    ['accented search without accents', (l) => l.search('ELOISE 1')],
    ['a text that is not a prefix of the last', (l) => l.search('loise 1')],
    ['no match', (l) => l.search('zzz')],
    ['clear filters', (l) => l.clearFilters()],
  ];

  it('matches the list computed from scratch after each step', () => {
    const l = loaded();
    for (const [name, step] of steps) {
      step(l);
      const s = l.snapshot();
      const expected = displayedRecords(records, m1, {
        search: s.search,
        filter: s.filter,
        column: s.sort.column,
        direction: s.sort.direction,
      });
      expect(ids(s.shown), name).toEqual(ids(expected));
    }
  });

  it('follows records read again: a changed status leaves the filtered list, a new record joins the search', () => {
    const l = loaded();
    l.filterBy(STATUSES[0]);
    l.search('koffi');
    const before = ids(l.snapshot().shown);
    expect(before).toContain('id-0');
    const reread = records.map((r) => (r.id === 'id-0' ? { ...r, statut: STATUSES[1] } : r));
    reread.push(ticket(999, { id: 'id-new', nom_client: 'M. Koffi neuf', statut: STATUSES[0] }));
    l.load(reread);
    const after = ids(l.snapshot().shown);
    expect(after).not.toContain('id-0');
    expect(after).toContain('id-new');
  });

  it('tells subscribers of each change, with a new snapshot, and not of a search that did not change', () => {
    const l = loaded();
    let calls = 0;
    const off = l.subscribe(() => calls++);
    const first = l.snapshot();
    l.search('koffi');
    expect(calls).toBe(1);
    expect(l.snapshot()).not.toBe(first);
    l.search('koffi');
    expect(calls).toBe(1);
    off();
    l.search('k');
    expect(calls).toBe(1);
  });

  it('keeps the failure of a read apart from an empty register', () => {
    const l = new RecordList(m1);
    expect(l.snapshot()).toMatchObject({ loading: true, readFailed: false });
    l.fail();
    expect(l.snapshot()).toMatchObject({ loading: false, readFailed: true, loaded: [] });
    l.load(records);
    expect(l.snapshot()).toMatchObject({ loading: false, readFailed: false });
  });

  it('computes the key figures over the displayed records only', () => {
    const l = loaded();
    l.search('koffi 1');
    const shown = l.snapshot().shown;
    const total = shown.reduce((s, r) => s + Number(r.montant_total), 0);
    expect(l.keyFigures()[0].valeur).toBe(total);
  });
});

describe('sorting', () => {
  it.each<[string, string[], string, SortDirection]>([
    ['default column of the module, newest date first', [], 'date_depot', 'desc'],
    ['another column sorts ascending', ['nom_client'], 'nom_client', 'asc'],
    ['the same column again flips', ['nom_client', 'nom_client'], 'nom_client', 'desc'],
    ['back to the first column ascending', ['nom_client', 'date_depot'], 'date_depot', 'asc'],
  ])('%s', (_name, clicks, column, direction) => {
    const l = loaded();
    for (const c of clicks) l.sortBy(c);
    expect(l.snapshot().sort).toEqual({ column, direction });
    const expected = displayedRecords(records, m1, { search: '', filter: ALL_STATUSES, column, direction });
    expect(ids(l.snapshot().shown)).toEqual(ids(expected));
  });
});

describe('selection', () => {
  it('selects and unselects one record, in displayed order', () => {
    const l = loaded();
    l.sortBy('montant_total');
    l.toggle('id-7');
    l.toggle('id-3');
    l.toggle('id-5');
    l.toggle('id-3');
    const order = ids(l.snapshot().shown).filter((id) => id === 'id-7' || id === 'id-5');
    expect(l.selected()).toEqual(order);
    expect(ids(l.selectedRecords())).toEqual(order);
  });

  it('the header box selects what is displayed, then nothing', () => {
    const l = loaded();
    l.search('koffi 1');
    const shown = ids(l.snapshot().shown);
    expect(l.allSelected()).toBe(false);
    l.toggleAll();
    expect([...l.snapshot().selection].sort()).toEqual([...shown].sort());
    expect(l.allSelected()).toBe(true);
    l.toggleAll();
    expect(l.snapshot().selection.size).toBe(0);
  });

  it('drops what a search hides and what was deleted, and keeps it when nothing changes', () => {
    const l = loaded();
    l.toggle('id-1'); // Mme Éloïse 1
    l.toggle('id-2'); // M. Koffi 2
    l.toggle('id-4');
    l.search('koffi');
    expect([...l.snapshot().selection].sort()).toEqual(['id-2', 'id-4']);
    l.search('');
    expect([...l.snapshot().selection].sort()).toEqual(['id-2', 'id-4']);
    const kept = l.snapshot().selection;
    l.remove(['id-99']);
    expect(l.snapshot().selection).toBe(kept);
    l.remove(['id-2']);
    expect([...l.snapshot().selection]).toEqual(['id-4']);
  });

  it('an empty list has nothing to select', () => {
    const l = loaded([]);
    expect(l.allSelected()).toBe(false);
    l.toggleAll();
    expect(l.snapshot().selection.size).toBe(0);
  });
});

describe('list memory of a module', () => {
  it('a new opening starts from the last search, filter, sort and scroll position', () => {
    const l = loaded();
    l.search('koffi');
    l.filterBy(STATUSES[2]);
    l.sortBy('nom_client');
    l.scrollPosition = 1234;
    const again = new RecordList(m1);
    expect(again.snapshot()).toMatchObject({
      search: 'koffi',
      filter: STATUSES[2],
      sort: { column: 'nom_client', direction: 'asc' },
    });
    expect(again.scrollPosition).toBe(1234);
    expect(listMemoryOf(moduleById('module2')!)).toMatchObject({ search: '', filter: ALL_STATUSES, scroll: 0 });
  });
});

describe('rows drawn for the view', () => {
  // 46 px rows in an 800 px view, 8 more rows each side.
  it.each([
    ['list top in view, 200 px down', 1000, 200, { start: 0, end: 22, before: 0, after: 978 * 46 }],
    ['list top at the top of the view', 1000, 0, { start: 0, end: 26, before: 0, after: 974 * 46 }],
    ['scrolled 4 600 px into the list', 1000, -4600, { start: 92, end: 126, before: 92 * 46, after: 874 * 46 }],
    ['scrolled past a row boundary by 1 px', 1000, -47, { start: 0, end: 27, before: 0, after: 973 * 46 }],
    ['at the end of the list', 1000, -(1000 * 46 - 800), { start: 974, end: 1000, before: 974 * 46, after: 0 }],
    ['a list shorter than the view', 5, 300, { start: 0, end: 5, before: 0, after: 0 }],
    ['the list below the view', 1000, 900, { start: 0, end: 8, before: 0, after: 992 * 46 }],
    ['the list scrolled far past (after it shrank)', 10, -50_000, { start: 10, end: 10, before: 460, after: 0 }],
    ['an empty list', 0, 0, { start: 0, end: 0, before: 0, after: 0 }],
  ])('%s', (_name, count, offset, expected) => {
    const w = rowWindow(count, offset, 800, 46, 8);
    expect(w).toEqual(expected);
    // Drawn rows and the two spaces always make the list's whole height.
    expect(w.before + (w.end - w.start) * 46 + w.after).toBe(count * 46);
  });
});

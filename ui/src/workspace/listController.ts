// The list of one module without the view: the loaded records, the search,
// the status filter, the sort, the selection and the window of rows in view.
// One object per opened module; the hook in useRecordList.ts drives it from
// the screen. Every change makes a new snapshot and tells the subscribers.
//
// A keystroke must update a list of tens of thousands of records within a
// frame, so the displayed list is derived with as little work as possible:
// the sort runs only when the records or the column change; a search that
// extends the previous one filters the previous result; the last results of
// the current sort and filter are kept, so erasing a character reuses them.
import { statusField, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import { ALL_STATUSES, fold, listKeyFigures, nextSort, searchLine, sortRecords, type SortDirection } from './listView';
import type { KeyFigureValue } from '../data/catalogue';
import { idOf } from '../data/values';

/** What the list keeps of a module between two openings (for as long as the program runs). */
export interface ListMemory {
  search: string;
  filter: string;
  column: string;
  direction: SortDirection;
  scroll: number;
}

const memories = new Map<string, ListMemory>();

/** The kept state of a module's list, or its defaults. */
export function listMemoryOf(module: ModuleDefinition): ListMemory {
  return (
    memories.get(module.id) ?? {
      search: '',
      filter: ALL_STATUSES,
      column: module.triDefaut?.colonne ?? module.colonnes[0],
      direction: module.triDefaut?.sens ?? 'desc',
      scroll: 0,
    }
  );
}

/** Forgets every module's list state. */
export function clearListMemories(): void {
  memories.clear();
}

export interface ListSnapshot {
  /** The records as loaded (training flag applied, newest change first). */
  loaded: readonly RecordValues[];
  /** The records shown: sorted, filtered by status and search. */
  shown: readonly RecordValues[];
  search: string;
  filter: string;
  sort: { column: string; direction: SortDirection };
  selection: ReadonlySet<string>;
  loading: boolean;
  /** The last read of the store failed: said as such, never shown as an empty register. */
  readFailed: boolean;
}

/** The rows of a list in view, for a list drawn only where it is seen. */
export interface RowWindow {
  /** First and one-past-last index of the rows drawn. */
  start: number;
  end: number;
  /** Height of the space above and below the drawn rows. */
  before: number;
  after: number;
}

/**
 * The rows to draw for a list whose top lies `offset` px below the top of the
 * view (negative once it has scrolled past), in a view `hauteurVue` px tall,
 * rows `hauteurLigne` px tall, with `marge` rows more on each side.
 */
export function rowWindow(
  count: number,
  offset: number,
  viewHeight: number,
  lineHeight: number,
  margin: number,
): RowWindow {
  if (count <= 0 || lineHeight <= 0) return { start: 0, end: 0, before: 0, after: 0 };
  const first = Math.floor(Math.max(0, -offset) / lineHeight);
  const last = Math.ceil(Math.max(0, viewHeight - offset) / lineHeight);
  const start = Math.min(count, Math.max(0, first - margin));
  const end = Math.min(count, Math.max(start, last + margin));
  return { start, end, before: start * lineHeight, after: (count - end) * lineHeight };
}

/** Longest slice of preparation work between two chances for the page to draw or answer a key (ms). */
const SLICE_MS = 8;

/**
 * Builds the records' search lines in short slices after the list is shown,
 * so that neither the opening, nor the first keystroke, nor a scroll meanwhile
 * pays for all of them.
 */
export function prepareSearchLines(list: readonly RecordValues[]): void {
  let i = 0;
  const slice = () => {
    const until = performance.now() + SLICE_MS;
    while (i < list.length) {
      searchLine(list[i++]);
      if ((i & 63) === 0 && performance.now() > until) break;
    }
    if (i < list.length) setTimeout(slice, 0);
  };
  setTimeout(slice, 0);
}

/** Results kept for the current sort and filter, per search text. */
const KEPT_RESULTS = 24;

export class RecordList {
  private readonly module: ModuleDefinition;
  private readonly statusKey: string;
  private state: ListSnapshot;
  private readonly subscribers = new Set<() => void>();
  private scroll: number;
  // Derived lists and what they were derived from.
  private sorted: readonly RecordValues[] = [];
  private sortedOf: { loaded: readonly RecordValues[]; column: string; direction: SortDirection } | null = null;
  private results = new Map<string, readonly RecordValues[]>();
  private resultsOf: { sorted: readonly RecordValues[]; filter: string } | null = null;
  private lastText = '';
  // Per displayed list: erasing a character shows a list met before, whose figures are known.
  private figures = new WeakMap<readonly RecordValues[], KeyFigureValue[]>();
  private ids: { de: readonly RecordValues[]; values: string[] } | null = null;

  constructor(module: ModuleDefinition, memory: ListMemory = listMemoryOf(module)) {
    this.module = module;
    this.statusKey = statusField(module).cle;
    this.scroll = memory.scroll;
    this.state = {
      loaded: [],
      shown: [],
      search: memory.search,
      filter: memory.filter,
      sort: { column: memory.column, direction: memory.direction },
      selection: new Set(),
      loading: true,
      readFailed: false,
    };
  }

  // ------------------------------------------------------------ subscribers

  subscribe = (subscriber: () => void): (() => void) => {
    this.subscribers.add(subscriber);
    return () => this.subscribers.delete(subscriber);
  };

  snapshot = (): ListSnapshot => this.state;

  private set(change: Partial<ListSnapshot>) {
    const next = { ...this.state, ...change };
    next.shown = this.derive(next);
    // The selection never holds records the user no longer sees.
    if (next.selection.size > 0 && next.shown !== this.state.shown) {
      const seen = new Set(this.shownIds(next.shown));
      const guards = new Set([...next.selection].filter((id) => seen.has(id)));
      if (guards.size !== next.selection.size) next.selection = guards;
    }
    this.state = next;
    memories.set(this.module.id, {
      search: next.search,
      filter: next.filter,
      column: next.sort.column,
      direction: next.sort.direction,
      scroll: this.scroll,
    });
    for (const a of [...this.subscribers]) a();
  }

  // --------------------------------------------------------------- derived

  private derive(s: ListSnapshot): readonly RecordValues[] {
    const t = this.sortedOf;
    if (!t || t.loaded !== s.loaded || t.column !== s.sort.column || t.direction !== s.sort.direction) {
      this.sorted = sortRecords(s.loaded, this.module, s.sort.column, s.sort.direction);
      this.sortedOf = { loaded: s.loaded, column: s.sort.column, direction: s.sort.direction };
    }
    const r = this.resultsOf;
    if (!r || r.sorted !== this.sorted || r.filter !== s.filter) {
      this.results = new Map();
      this.resultsOf = { sorted: this.sorted, filter: s.filter };
      this.lastText = '';
      const key = this.statusKey;
      const filter = s.filter;
      // Filtering a sorted list keeps its order.
      this.results.set(
        '',
        filter === ALL_STATUSES ? this.sorted : this.sorted.filter((x) => String(x[key] ?? '') === filter),
      );
    }
    const text = fold(s.search);
    const guard = this.results.get(text);
    if (guard) {
      this.lastText = text;
      return guard;
    }
    // A search that extends the last one can only narrow its result.
    const base =
      this.lastText && text.includes(this.lastText) ? this.results.get(this.lastText)! : this.results.get('')!;
    const result = base.filter((x) => searchLine(x).includes(text));
    if (this.results.size >= KEPT_RESULTS) {
      for (const k of this.results.keys()) {
        if (k !== '') {
          this.results.delete(k);
          break;
        }
      }
    }
    this.results.set(text, result);
    this.lastText = text;
    return result;
  }

  /** The ids of the displayed records, in order. */
  shownIds(shown: readonly RecordValues[] = this.state.shown): string[] {
    if (this.ids?.de !== shown) this.ids = { de: shown, values: shown.map(idOf) };
    return this.ids.values;
  }

  /** The module's key figures over the displayed records (or over a list displayed before). */
  keyFigures(shown: readonly RecordValues[] = this.state.shown): KeyFigureValue[] {
    let values = this.figures.get(shown);
    if (!values) {
      values = listKeyFigures(this.module, shown);
      this.figures.set(shown, values);
    }
    return values;
  }

  /** The selected ids in displayed order. */
  selected(): string[] {
    const { selection, shown } = this.state;
    if (selection.size === 0) return [];
    return this.shownIds(shown).filter((id) => selection.has(id));
  }

  /** The selected records in displayed order. */
  selectedRecords(): RecordValues[] {
    const { selection, shown } = this.state;
    if (selection.size === 0) return [];
    return shown.filter((r) => selection.has(idOf(r)));
  }

  /** True when every displayed record (at least one) is selected. */
  allSelected(): boolean {
    const { selection, shown } = this.state;
    return shown.length > 0 && selection.size >= shown.length && this.shownIds(shown).every((id) => selection.has(id));
  }

  // --------------------------------------------------------------- changes

  /** The records as read (already in load order). */
  load(loaded: readonly RecordValues[]): void {
    this.set({ loaded, loading: false, readFailed: false });
  }

  /** The read of the store failed. */
  fail(): void {
    this.set({ loading: false, readFailed: true });
  }

  search(search: string): void {
    if (search !== this.state.search) this.set({ search });
  }

  filterBy(filter: string): void {
    if (filter !== this.state.filter) this.set({ filter });
  }

  /** Back to every record: no search, every status. */
  clearFilters(): void {
    this.set({ search: '', filter: ALL_STATUSES });
  }

  /** A click on a column header. */
  sortBy(column: string): void {
    this.set({ sort: nextSort(this.state.sort, column) });
  }

  toggle(id: string): void {
    const selection = new Set(this.state.selection);
    if (selection.has(id)) selection.delete(id);
    else selection.add(id);
    this.set({ selection });
  }

  /** The header box: selects every displayed record, or none when all are. */
  toggleAll(): void {
    this.set({ selection: this.allSelected() ? new Set() : new Set(this.shownIds()) });
  }

  /** Records gone from the store leave the selection. */
  remove(ids: Iterable<string>): void {
    const gone = new Set(ids);
    const selection = new Set([...this.state.selection].filter((id) => !gone.has(id)));
    if (selection.size !== this.state.selection.size) this.set({ selection });
  }

  /** The list's scroll position, kept for the next opening of the module. */
  get scrollPosition(): number {
    return this.scroll;
  }

  set scrollPosition(y: number) {
    this.scroll = y;
    const m = memories.get(this.module.id);
    if (m) m.scroll = y;
    else
      memories.set(this.module.id, {
        search: this.state.search,
        filter: this.state.filter,
        column: this.state.sort.column,
        direction: this.state.sort.direction,
        scroll: y,
      });
  }
}

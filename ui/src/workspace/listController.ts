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

/** What the list keeps of a module between two openings (for as long as the program runs). */
export interface ListMemory {
  recherche: string;
  filtre: string;
  colonne: string;
  sens: SortDirection;
  defilement: number;
}

const memories = new Map<string, ListMemory>();

/** The kept state of a module's list, or its defaults. */
export function listMemoryOf(module: ModuleDefinition): ListMemory {
  return (
    memories.get(module.id) ?? {
      recherche: '',
      filtre: ALL_STATUSES,
      colonne: module.triDefaut?.colonne ?? module.colonnes[0],
      sens: module.triDefaut?.sens ?? 'desc',
      defilement: 0,
    }
  );
}

/** Forgets every module's list state. */
export function clearListMemories(): void {
  memories.clear();
}

export interface ListSnapshot {
  /** The records as loaded (training flag applied, newest change first). */
  charges: readonly RecordValues[];
  /** The records shown: sorted, filtered by status and search. */
  affiches: readonly RecordValues[];
  recherche: string;
  filtre: string;
  tri: { colonne: string; sens: SortDirection };
  selection: ReadonlySet<string>;
  chargement: boolean;
  /** The last read of the store failed: said as such, never shown as an empty register. */
  lectureEchouee: boolean;
}

/** The rows of a list in view, for a list drawn only where it is seen. */
export interface RowWindow {
  /** First and one-past-last index of the rows drawn. */
  debut: number;
  fin: number;
  /** Height of the space above and below the drawn rows. */
  avant: number;
  apres: number;
}

/**
 * The rows to draw for a list whose top lies `offset` px below the top of the
 * view (negative once it has scrolled past), in a view `hauteurVue` px tall,
 * rows `hauteurLigne` px tall, with `marge` rows more on each side.
 */
export function rowWindow(
  count: number,
  offset: number,
  hauteurVue: number,
  hauteurLigne: number,
  marge: number,
): RowWindow {
  if (count <= 0 || hauteurLigne <= 0) return { debut: 0, fin: 0, avant: 0, apres: 0 };
  const premier = Math.floor(Math.max(0, -offset) / hauteurLigne);
  const dernier = Math.ceil(Math.max(0, hauteurVue - offset) / hauteurLigne);
  const debut = Math.min(count, Math.max(0, premier - marge));
  const fin = Math.min(count, Math.max(debut, dernier + marge));
  return { debut, fin, avant: debut * hauteurLigne, apres: (count - fin) * hauteurLigne };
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

const idOf = (r: RecordValues) => String(r.id ?? '');

/** Results kept for the current sort and filter, per search text. */
const KEPT_RESULTS = 24;

export class RecordList {
  private readonly module: ModuleDefinition;
  private readonly statusKey: string;
  private etat: ListSnapshot;
  private readonly abonnes = new Set<() => void>();
  private defilement: number;
  // Derived lists and what they were derived from.
  private tries: readonly RecordValues[] = [];
  private triesDe: { charges: readonly RecordValues[]; colonne: string; sens: SortDirection } | null = null;
  private resultats = new Map<string, readonly RecordValues[]>();
  private resultatsDe: { tries: readonly RecordValues[]; filtre: string } | null = null;
  private dernierTexte = '';
  // Per displayed list: erasing a character shows a list met before, whose figures are known.
  private chiffres = new WeakMap<readonly RecordValues[], KeyFigureValue[]>();
  private ids: { de: readonly RecordValues[]; valeurs: string[] } | null = null;

  constructor(module: ModuleDefinition, memoire: ListMemory = listMemoryOf(module)) {
    this.module = module;
    this.statusKey = statusField(module).cle;
    this.defilement = memoire.defilement;
    this.etat = {
      charges: [],
      affiches: [],
      recherche: memoire.recherche,
      filtre: memoire.filtre,
      tri: { colonne: memoire.colonne, sens: memoire.sens },
      selection: new Set(),
      chargement: true,
      lectureEchouee: false,
    };
  }

  // ------------------------------------------------------------ subscribers

  subscribe = (abonne: () => void): (() => void) => {
    this.abonnes.add(abonne);
    return () => this.abonnes.delete(abonne);
  };

  snapshot = (): ListSnapshot => this.etat;

  private fixer(change: Partial<ListSnapshot>) {
    const suivant = { ...this.etat, ...change };
    suivant.affiches = this.deriver(suivant);
    // The selection never holds records the user no longer sees.
    if (suivant.selection.size > 0 && suivant.affiches !== this.etat.affiches) {
      const vus = new Set(this.idsAffiches(suivant.affiches));
      const gardes = new Set([...suivant.selection].filter((id) => vus.has(id)));
      if (gardes.size !== suivant.selection.size) suivant.selection = gardes;
    }
    this.etat = suivant;
    memories.set(this.module.id, {
      recherche: suivant.recherche,
      filtre: suivant.filtre,
      colonne: suivant.tri.colonne,
      sens: suivant.tri.sens,
      defilement: this.defilement,
    });
    for (const a of [...this.abonnes]) a();
  }

  // --------------------------------------------------------------- derived

  private deriver(s: ListSnapshot): readonly RecordValues[] {
    const t = this.triesDe;
    if (!t || t.charges !== s.charges || t.colonne !== s.tri.colonne || t.sens !== s.tri.sens) {
      this.tries = sortRecords(s.charges, this.module, s.tri.colonne, s.tri.sens);
      this.triesDe = { charges: s.charges, colonne: s.tri.colonne, sens: s.tri.sens };
    }
    const r = this.resultatsDe;
    if (!r || r.tries !== this.tries || r.filtre !== s.filtre) {
      this.resultats = new Map();
      this.resultatsDe = { tries: this.tries, filtre: s.filtre };
      this.dernierTexte = '';
      const key = this.statusKey;
      const filtre = s.filtre;
      // Filtering a sorted list keeps its order.
      this.resultats.set(
        '',
        filtre === ALL_STATUSES ? this.tries : this.tries.filter((x) => String(x[key] ?? '') === filtre),
      );
    }
    const texte = fold(s.recherche);
    const garde = this.resultats.get(texte);
    if (garde) {
      this.dernierTexte = texte;
      return garde;
    }
    // A search that extends the last one can only narrow its result.
    const base =
      this.dernierTexte && texte.includes(this.dernierTexte)
        ? this.resultats.get(this.dernierTexte)!
        : this.resultats.get('')!;
    const resultat = base.filter((x) => searchLine(x).includes(texte));
    if (this.resultats.size >= KEPT_RESULTS) {
      for (const k of this.resultats.keys()) {
        if (k !== '') {
          this.resultats.delete(k);
          break;
        }
      }
    }
    this.resultats.set(texte, resultat);
    this.dernierTexte = texte;
    return resultat;
  }

  /** The ids of the displayed records, in order. */
  idsAffiches(affiches: readonly RecordValues[] = this.etat.affiches): string[] {
    if (this.ids?.de !== affiches) this.ids = { de: affiches, valeurs: affiches.map(idOf) };
    return this.ids.valeurs;
  }

  /** The module's key figures over the displayed records (or over a list displayed before). */
  chiffresCles(affiches: readonly RecordValues[] = this.etat.affiches): KeyFigureValue[] {
    let valeurs = this.chiffres.get(affiches);
    if (!valeurs) {
      valeurs = listKeyFigures(this.module, affiches);
      this.chiffres.set(affiches, valeurs);
    }
    return valeurs;
  }

  /** The selected ids in displayed order. */
  selectionnes(): string[] {
    const { selection, affiches } = this.etat;
    if (selection.size === 0) return [];
    return this.idsAffiches(affiches).filter((id) => selection.has(id));
  }

  /** The selected records in displayed order. */
  enregistrementsSelectionnes(): RecordValues[] {
    const { selection, affiches } = this.etat;
    if (selection.size === 0) return [];
    return affiches.filter((r) => selection.has(idOf(r)));
  }

  /** True when every displayed record (at least one) is selected. */
  toutSelectionne(): boolean {
    const { selection, affiches } = this.etat;
    return (
      affiches.length > 0 &&
      selection.size >= affiches.length &&
      this.idsAffiches(affiches).every((id) => selection.has(id))
    );
  }

  // --------------------------------------------------------------- changes

  /** The records as read (already in load order). */
  charger(charges: readonly RecordValues[]): void {
    this.fixer({ charges, chargement: false, lectureEchouee: false });
  }

  /** The read of the store failed. */
  echec(): void {
    this.fixer({ chargement: false, lectureEchouee: true });
  }

  chercher(recherche: string): void {
    if (recherche !== this.etat.recherche) this.fixer({ recherche });
  }

  filtrer(filtre: string): void {
    if (filtre !== this.etat.filtre) this.fixer({ filtre });
  }

  /** Back to every record: no search, every status. */
  effacerFiltres(): void {
    this.fixer({ recherche: '', filtre: ALL_STATUSES });
  }

  /** A click on a column header. */
  trier(colonne: string): void {
    this.fixer({ tri: nextSort(this.etat.tri, colonne) });
  }

  basculer(id: string): void {
    const selection = new Set(this.etat.selection);
    if (selection.has(id)) selection.delete(id);
    else selection.add(id);
    this.fixer({ selection });
  }

  /** The header box: selects every displayed record, or none when all are. */
  toutBasculer(): void {
    this.fixer({ selection: this.toutSelectionne() ? new Set() : new Set(this.idsAffiches()) });
  }

  /** Records gone from the store leave the selection. */
  retirer(ids: Iterable<string>): void {
    const partis = new Set(ids);
    const selection = new Set([...this.etat.selection].filter((id) => !partis.has(id)));
    if (selection.size !== this.etat.selection.size) this.fixer({ selection });
  }

  /** The list's scroll position, kept for the next opening of the module. */
  get positionDefilement(): number {
    return this.defilement;
  }

  set positionDefilement(y: number) {
    this.defilement = y;
    const m = memories.get(this.module.id);
    if (m) m.defilement = y;
    else
      memories.set(this.module.id, {
        recherche: this.etat.recherche,
        filtre: this.etat.filtre,
        colonne: this.etat.tri.colonne,
        sens: this.etat.tri.sens,
        defilement: y,
      });
  }
}

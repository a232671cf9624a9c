/**
 * Shapes of the module catalogue: a module is described by data alone, and
 * every screen, file and loop that deals with registers works from these.
 */

/** The eight field types of the catalogue. */
export type FieldType = 'texte' | 'date' | 'select' | 'statut' | 'entier' | 'montant' | 'calcule' | 'textarea';

/** Field values of one record, keyed by field key (envelope fields may sit beside them). */
export type RecordValues = Record<string, unknown>;

/**
 * Default-value rule of a field:
 * - `code`: `prefixe` followed by the last four digits of the current time in milliseconds;
 * - `aujourdhui`: today's local date as "JJ/MM/AAAA".
 */
export type AutoRule = { readonly regle: 'code'; readonly prefixe: string } | { readonly regle: 'aujourdhui' };

/** A formula over the other values of the same record (value-or-zero reading). */
export type FieldFormula = (values: RecordValues) => number;

export interface FieldDefinition {
  /** Property name under which the value is stored in a record. */
  readonly cle: string;
  /** French label as written in the catalogue (CSV header, documents, messages). */
  readonly libelle: string;
  readonly type: FieldType;
  /** The form refuses an empty value. */
  readonly obligatoire: boolean;
  /** Short input that may share a form row with others. */
  readonly court: boolean;
  /** Allowed texts of a `select` or `statut` field, in order. */
  readonly options?: readonly string[];
  /** Default-value rule for a new record and for empty CSV cells. */
  readonly auto?: AutoRule;
  /** Formula of a `calcule` field. */
  readonly calcule?: FieldFormula;
}

/** A key figure card of a module: a number over a list of records. */
export interface KeyFigure {
  readonly libelle: string;
  /** true: shown as money text; false: as the bare number. */
  readonly estMontant: boolean;
  readonly formule: (records: readonly RecordValues[]) => number;
}

/** The computed value of one key figure. */
export interface KeyFigureValue {
  readonly libelle: string;
  readonly estMontant: boolean;
  readonly valeur: number;
}

export type ModuleId = 'module1' | 'module2' | 'module3' | 'module4' | 'module5';

export type ModuleTableName =
  'fiches_reparations' | 'baremes_electro' | 'stocks_composants' | 'clients_fournisseurs' | 'caisse_electro';

export interface ModuleDefinition {
  readonly id: ModuleId;
  /** Full French name: the title of the module screen. */
  readonly nom: string;
  /** Short name for narrow places (phone layout, menus). */
  readonly nomCourt: string;
  /** Icon name of the embedded icon set. */
  readonly icone: string;
  /** Record-store table of the module; also its key in backup, sync and LAN files. */
  readonly table: ModuleTableName;
  /** What one record is called. */
  readonly objetCentral: string;
  /** Fields in form / sheet / CSV / document order. */
  readonly champs: readonly FieldDefinition[];
  /** Six field keys shown as list columns; the first four are indexed in the store. */
  readonly colonnes: readonly string[];
  readonly triDefaut: { readonly colonne: string; readonly sens: 'asc' | 'desc' };
  readonly indicateurs: readonly KeyFigure[];
  /** One entry naming the module's official A4 document. */
  readonly documents: readonly { readonly nom: string }[];
  /** Three example records (field values only, computed fields left out). */
  readonly exemples: readonly RecordValues[];
}

// The record form of one module without the view: opening on a new or an
// existing record, typing (with the draft of a new record), the leave dialog,
// validation and the save through the workspace's write path. One object per
// opened module; the hook in useRecordForm.ts drives it from the screen.
import { randomUuid } from '../data/crypto';
import type { ConflictItem } from '../data/conflictItem';
import type { ModuleDefinition, RecordValues } from '../data/catalogue';
import {
  baseVersionOf,
  computedValues,
  draftKey,
  editFormValues,
  newFormValues,
  readDraft,
  recordToSave,
  removeDraft,
  validateForm,
  writeDraft,
  type DraftStore,
} from './formLogic';
import type { OpenedVersion, SaveOutcome } from './savePath';

export interface FormState {
  valeurs: RecordValues;
  editId: string | null;
  baseVersion: number;
  /** The `op_uuid` of the record as opened: the save applies only over that state. */
  baseOp?: string;
  erreurs: Record<string, string>;
  dirty: boolean;
  /** The unsaved-changes dialog is open. */
  dialogue: boolean;
  /** Operation and record ids fixed for this opening: a repeated submit is applied once. */
  opUuid: string;
  nouvelId: string;
}

/** What the form needs from the screen to save. */
export interface FormSaveDeps {
  /** The record as stored before this edit (for values the shell adds on save). */
  precedent?: RecordValues;
  /** Values the shell adds before the save. */
  completer?: (valeurs: RecordValues, precedent: RecordValues | undefined) => Promise<RecordValues>;
  /** The workspace's write path. */
  sauver: (record: RecordValues, base: OpenedVersion | null) => Promise<SaveOutcome>;
}

/** How a save ended. */
export type FormSaveOutcome =
  | { etat: 'invalide'; erreurs: Record<string, string> }
  | { etat: 'enregistre'; message: string; record?: RecordValues }
  | { etat: 'refuse'; message: string; conflitLocal?: ConflictItem; conflit: boolean }
  | { etat: 'erreur'; message: string };

const idOf = (r: RecordValues) => String(r.id ?? '');

export class RecordFormController {
  private readonly module: ModuleDefinition;
  private readonly cleBrouillon: string;
  private readonly brouillons: DraftStore;
  private etat: FormState | null = null;
  private readonly abonnes = new Set<() => void>();

  constructor(module: ModuleDefinition, formation: boolean, brouillons: DraftStore) {
    this.module = module;
    this.cleBrouillon = draftKey(module.id, formation);
    this.brouillons = brouillons;
  }

  subscribe = (abonne: () => void): (() => void) => {
    this.abonnes.add(abonne);
    return () => this.abonnes.delete(abonne);
  };

  snapshot = (): FormState | null => this.etat;

  private fixer(etat: FormState | null) {
    this.etat = etat;
    for (const a of [...this.abonnes]) a();
  }

  /** A new record: the draft's values, else the defaults; codes drawn among those `existants` do not hold. */
  ouvrirNouveau(existants: readonly RecordValues[], maintenant: Date = new Date()): void {
    const draft = readDraft(this.brouillons, this.cleBrouillon);
    this.fixer({
      valeurs: newFormValues(this.module, draft, maintenant, existants),
      editId: null,
      baseVersion: 0,
      erreurs: {},
      dirty: false,
      dialogue: false,
      opUuid: randomUuid(),
      nouvelId: randomUuid(),
    });
  }

  ouvrirEdition(r: RecordValues): void {
    this.fixer({
      valeurs: editFormValues(this.module, r),
      editId: idOf(r),
      baseVersion: baseVersionOf(r),
      baseOp: typeof r.op_uuid === 'string' && r.op_uuid !== '' ? r.op_uuid : undefined,
      erreurs: {},
      dirty: false,
      dialogue: false,
      opUuid: randomUuid(),
      nouvelId: idOf(r),
    });
  }

  /** The form closes (back to the list). */
  fermer(): void {
    if (this.etat) this.fixer(null);
  }

  /** The values shown, computed fields included. */
  calcules(): RecordValues {
    return this.etat ? computedValues(this.module, this.etat.valeurs) : {};
  }

  /** A field typed in: the form becomes dirty, the field's error goes, a new record's draft is kept. */
  changer(cle: string, valeur: unknown): void {
    const f = this.etat;
    if (!f) return;
    const valeurs = { ...f.valeurs, [cle]: valeur };
    if (!f.editId) writeDraft(this.brouillons, this.cleBrouillon, this.module, valeurs);
    const erreurs = f.erreurs[cle] ? { ...f.erreurs, [cle]: '' } : f.erreurs;
    this.fixer({ ...f, valeurs, dirty: true, erreurs });
  }

  /**
   * Leaving the form: true when it may close now; else (unsaved changes, not
   * forced) the dialog opens and the form stays.
   */
  peutQuitter(force = false): boolean {
    if (this.etat?.dirty && !force) {
      this.fixer({ ...this.etat, dialogue: true });
      return false;
    }
    return true;
  }

  fermerDialogue(): void {
    if (this.etat?.dialogue) this.fixer({ ...this.etat, dialogue: false });
  }

  /**
   * Validates and saves through `deps.sauver`. An invalid form keeps its
   * errors; a refused or failed save keeps the form open (dialog closed); a
   * saved new record forgets its draft. The caller closes the form.
   */
  async enregistrer(deps: FormSaveDeps): Promise<FormSaveOutcome | null> {
    const form = this.etat;
    if (!form) return null;
    const computed = computedValues(this.module, form.valeurs);
    const erreurs = validateForm(this.module, computed);
    if (Object.keys(erreurs).length > 0) {
      this.fixer({ ...form, erreurs, dialogue: false });
      return { etat: 'invalide', erreurs };
    }
    try {
      const valeurs = deps.completer ? await deps.completer(computed, deps.precedent) : computed;
      const r = await deps.sauver(
        recordToSave(valeurs, form.editId, form.opUuid, form.nouvelId),
        form.editId ? { version: form.baseVersion, op_uuid: form.baseOp } : null,
      );
      if (!r.ok) {
        this.fermerDialogue();
        return {
          etat: 'refuse',
          message: r.message || 'Enregistrement non appliqué.',
          conflitLocal: r.conflitLocal,
          conflit: Boolean(r.conflit),
        };
      }
      if (!form.editId) removeDraft(this.brouillons, this.cleBrouillon);
      return {
        etat: 'enregistre',
        message: r.message || (form.editId ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'),
        record: r.record,
      };
    } catch (e) {
      this.fermerDialogue();
      return {
        etat: 'erreur',
        message:
          e instanceof Error && e.message
            ? `Enregistrement non appliqué : ${e.message}`
            : 'Enregistrement non appliqué.',
      };
    }
  }
}

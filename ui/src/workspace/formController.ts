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
import { idOf } from '../data/values';

export interface FormState {
  values: RecordValues;
  editId: string | null;
  baseVersion: number;
  /** The `op_uuid` of the record as opened: the save applies only over that state. */
  baseOp?: string;
  errors: Record<string, string>;
  dirty: boolean;
  /** The unsaved-changes dialog is open. */
  dialogOpen: boolean;
  /** Operation and record ids fixed for this opening: a repeated submit is applied once. */
  opUuid: string;
  newId: string;
}

/** What the form needs from the screen to save. */
export interface FormSaveDeps {
  /** The record as stored before this edit (for values the shell adds on save). */
  previous?: RecordValues;
  /** Values the shell adds before the save. */
  complete?: (values: RecordValues, previous: RecordValues | undefined) => Promise<RecordValues>;
  /** The workspace's write path. */
  save: (record: RecordValues, base: OpenedVersion | null) => Promise<SaveOutcome>;
}

/** How a save ended. */
export type FormSaveOutcome =
  | { state: 'invalid'; errors: Record<string, string> }
  | { state: 'saved'; message: string; record?: RecordValues }
  | { state: 'refused'; message: string; localConflict?: ConflictItem; conflict: boolean }
  | { state: 'error'; message: string };

export class RecordFormController {
  private readonly module: ModuleDefinition;
  private readonly draftStoreKey: string;
  private readonly drafts: DraftStore;
  private state: FormState | null = null;
  private readonly subscribers = new Set<() => void>();

  constructor(module: ModuleDefinition, training: boolean, drafts: DraftStore) {
    this.module = module;
    this.draftStoreKey = draftKey(module.id, training);
    this.drafts = drafts;
  }

  subscribe = (subscriber: () => void): (() => void) => {
    this.subscribers.add(subscriber);
    return () => this.subscribers.delete(subscriber);
  };

  snapshot = (): FormState | null => this.state;

  private set(state: FormState | null) {
    this.state = state;
    for (const a of [...this.subscribers]) a();
  }

  /** A new record: the draft's values, else the defaults; codes drawn among those `existants` do not hold. */
  openNew(existing: readonly RecordValues[], now: Date = new Date()): void {
    const draft = readDraft(this.drafts, this.draftStoreKey);
    this.set({
      values: newFormValues(this.module, draft, now, existing),
      editId: null,
      baseVersion: 0,
      errors: {},
      dirty: false,
      dialogOpen: false,
      opUuid: randomUuid(),
      newId: randomUuid(),
    });
  }

  openEdit(r: RecordValues): void {
    this.set({
      values: editFormValues(this.module, r),
      editId: idOf(r),
      baseVersion: baseVersionOf(r),
      baseOp: typeof r.op_uuid === 'string' && r.op_uuid !== '' ? r.op_uuid : undefined,
      errors: {},
      dirty: false,
      dialogOpen: false,
      opUuid: randomUuid(),
      newId: idOf(r),
    });
  }

  /** The form closes (back to the list). */
  close(): void {
    if (this.state) this.set(null);
  }

  /** The values shown, computed fields included. */
  computed(): RecordValues {
    return this.state ? computedValues(this.module, this.state.values) : {};
  }

  /** A field typed in: the form becomes dirty, the field's error goes, a new record's draft is kept. */
  change(key: string, value: unknown): void {
    const f = this.state;
    if (!f) return;
    const values = { ...f.values, [key]: value };
    if (!f.editId) writeDraft(this.drafts, this.draftStoreKey, this.module, values);
    const errors = f.errors[key] ? { ...f.errors, [key]: '' } : f.errors;
    this.set({ ...f, values, dirty: true, errors });
  }

  /**
   * Leaving the form: true when it may close now; else (unsaved changes, not
   * forced) the dialog opens and the form stays.
   */
  canLeave(force = false): boolean {
    if (this.state?.dirty && !force) {
      this.set({ ...this.state, dialogOpen: true });
      return false;
    }
    return true;
  }

  closeDialog(): void {
    if (this.state?.dialogOpen) this.set({ ...this.state, dialogOpen: false });
  }

  /**
   * Validates and saves through `deps.sauver`. An invalid form keeps its
   * errors; a refused or failed save keeps the form open (dialog closed); a
   * saved new record forgets its draft. The caller closes the form.
   */
  async save(deps: FormSaveDeps): Promise<FormSaveOutcome | null> {
    const form = this.state;
    if (!form) return null;
    const computed = computedValues(this.module, form.values);
    const errors = validateForm(this.module, computed);
    if (Object.keys(errors).length > 0) {
      this.set({ ...form, errors, dialogOpen: false });
      return { state: 'invalid', errors };
    }
    try {
      const values = deps.complete ? await deps.complete(computed, deps.previous) : computed;
      const r = await deps.save(
        recordToSave(values, form.editId, form.opUuid, form.newId),
        form.editId ? { version: form.baseVersion, op_uuid: form.baseOp } : null,
      );
      if (!r.ok) {
        this.closeDialog();
        return {
          state: 'refused',
          message: r.message || 'Enregistrement non appliqué.',
          localConflict: r.localConflict,
          conflict: Boolean(r.conflict),
        };
      }
      if (!form.editId) removeDraft(this.drafts, this.draftStoreKey);
      return {
        state: 'saved',
        message: r.message || (form.editId ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'),
        record: r.record,
      };
    } catch (e) {
      this.closeDialog();
      return {
        state: 'error',
        message:
          e instanceof Error && e.message
            ? `Enregistrement non appliqué : ${e.message}`
            : 'Enregistrement non appliqué.',
      };
    }
  }
}

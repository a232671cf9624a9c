import { describe, expect, it, vi } from 'vitest';
import { moduleById, type RecordValues } from '../data/catalogue';
import { memoryStore } from '../data/storage';
import { RecordFormController, type FormSaveDeps } from './formController';
import { draftKey } from './formLogic';
import type { SaveOutcome } from './savePath';

const m1 = moduleById('module1')!;
const KEY = draftKey('module1', false);

const valid: RecordValues = {
  nom_client: 'Mme Clarisse',
  appareil_modele: 'Téléviseur LED / Smart TV',
  panne_constatee: 'Carte alimentation / Court-circuit',
  quantite: 2,
  prix_unitaire: 5000,
  montant_verse: 1000,
  mode_paiement: 'Espèces',
  statut: 'Déposé / En diagnostic',
};

const stored: RecordValues = {
  ...valid,
  id: 'rec-1',
  numero_ticket: 'TLX-TK-0001',
  date_depot: '01/12/2026',
  date_retrait: '05/12/2026',
  version_enregistrement: 4,
  op_uuid: 'op-stored',
};

function newForm(store = memoryStore()) {
  const f = new RecordFormController(m1, false, store);
  f.openNew([]);
  for (const [k, v] of Object.entries(valid)) f.change(k, v);
  return { f, store };
}

const saver = (outcome: SaveOutcome | Error) => {
  const save = vi.fn<FormSaveDeps['save']>(async () => {
    if (outcome instanceof Error) throw outcome;
    return outcome;
  });
  return save;
};

describe('typing in the form', () => {
  it('a new record keeps its draft and computes its totals; an edited one writes no draft', () => {
    const { f, store } = newForm();
    expect(f.snapshot()?.dirty).toBe(true);
    expect(f.computed()).toMatchObject({ montant_total: 10_000, reste_a_payer: 9000 });
    expect(JSON.parse(store.data.get(KEY)!)).toMatchObject({ nom_client: 'Mme Clarisse', quantite: 2 });

    const again = new RecordFormController(m1, false, store);
    again.openNew([]);
    expect(again.snapshot()?.values.nom_client).toBe('Mme Clarisse');

    const edit = new RecordFormController(m1, false, memoryStore());
    edit.openEdit(stored);
    edit.change('nom_client', 'M. Koffi');
    expect(edit.snapshot()).toMatchObject({ editId: 'rec-1', baseVersion: 4, baseOp: 'op-stored', dirty: true });
  });

  it('a field typed in loses its error, the others keep theirs', async () => {
    const f = new RecordFormController(m1, false, memoryStore());
    f.openNew([]);
    const r = await f.save({ save: saver({ ok: true }) });
    expect(r?.state).toBe('invalid');
    const errors = f.snapshot()!.errors;
    expect(errors.nom_client).toMatch(/obligatoire/);
    f.change('nom_client', 'X');
    expect(f.snapshot()!.errors.nom_client).toBe('');
    expect(f.snapshot()!.errors.appareil_modele).toBe(errors.appareil_modele);
  });

  it.each([
    ['a clean form leaves at once', false, false, true, false],
    ['a changed form asks first', true, false, false, true],
    ['a forced leave does not ask', true, true, true, false],
  ])('%s', (_name, change, force, leaves, dialog) => {
    const f = new RecordFormController(m1, false, memoryStore());
    f.openEdit(stored);
    if (change) f.change('nom_client', 'Autre');
    expect(f.canLeave(force)).toBe(leaves);
    expect(f.snapshot()!.dialogOpen).toBe(dialog);
    f.closeDialog();
    expect(f.snapshot()!.dialogOpen).toBe(false);
  });
});

describe('saving', () => {
  it('refuses a negative amount without calling the write path', async () => {
    const { f } = newForm();
    f.change('montant_verse', -500);
    const save = saver({ ok: true });
    const r = await f.save({ save });
    expect(r).toMatchObject({
      state: 'invalid',
      errors: { montant_verse: 'Le champ « Avance reçue » ne peut pas être négatif.' },
    });
    expect(save).not.toHaveBeenCalled();
  });

  it('a new record: saved with ids fixed for the opening, the same on a second attempt, and its draft forgotten', async () => {
    const { f, store } = newForm();
    const save = saver({ ok: false, message: 'Hors ligne' });
    await f.save({ save });
    save.mockResolvedValueOnce({ ok: true });
    const r = await f.save({ save });
    expect(r).toEqual({ state: 'saved', message: 'Enregistrement créé avec succès.', record: undefined });
    const [first, second] = save.mock.calls;
    expect(first[1]).toBeNull();
    expect(second[0].op_uuid).toBe(first[0].op_uuid);
    expect(second[0].id).toBe(first[0].id);
    expect(second[0]).toMatchObject({ montant_total: 10_000, est_exemple: false });
    expect(store.data.has(KEY)).toBe(false);
  });

  it('an edit: saved over the version and operation it was opened on, with what the shell adds', async () => {
    const f = new RecordFormController(m1, false, memoryStore());
    f.openEdit(stored);
    f.change('quantite', 3);
    const complete = vi.fn(async (v: RecordValues, previous: RecordValues | undefined) => ({
      ...v,
      garantie: previous?.id,
    }));
    const save = saver({ ok: true, message: '' });
    const r = await f.save({ save, complete, previous: stored });
    expect(r).toMatchObject({ state: 'saved', message: 'Modifications enregistrées.' });
    expect(save.mock.calls[0][0]).toMatchObject({
      id: 'rec-1',
      quantite: 3,
      montant_total: 15_000,
      garantie: 'rec-1',
    });
    expect(save.mock.calls[0][1]).toEqual({ version: 4, op_uuid: 'op-stored' });
  });

  it.each([
    [
      'a refused save',
      { ok: false, conflict: true, message: 'Conflit' },
      { state: 'refused', message: 'Conflit', conflict: true },
    ],
    [
      'a refused save without message',
      { ok: false },
      { state: 'refused', message: 'Enregistrement non appliqué.', conflict: false },
    ],
    [
      'a failing store',
      new Error('disque plein'),
      { state: 'error', message: 'Enregistrement non appliqué : disque plein' },
    ],
  ])('%s keeps the form and its draft, the dialog closed', async (_name, outcome, expected) => {
    const { f, store } = newForm();
    f.canLeave();
    expect(f.snapshot()!.dialogOpen).toBe(true);
    const r = await f.save({ save: saver(outcome) });
    expect(r).toMatchObject(expected);
    expect(f.snapshot()).toMatchObject({ dialogOpen: false, dirty: true });
    expect(store.data.has(KEY)).toBe(true);
  });

  it('a closed form saves nothing', async () => {
    const { f } = newForm();
    f.close();
    const save = saver({ ok: true });
    expect(await f.save({ save })).toBeNull();
    expect(save).not.toHaveBeenCalled();
  });
});

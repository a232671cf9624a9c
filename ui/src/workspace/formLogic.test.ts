import { describe, expect, it } from 'vitest';
import { moduleById, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import {
  baseVersionOf,
  computedValues,
  draftKey,
  editFormValues,
  newFormValues,
  readDraft,
  removeDraft,
  validateForm,
  writeDraft,
  type DraftStore,
} from './formLogic';

const m1: ModuleDefinition = moduleById('module1')!;
const NOW = new Date(2026, 10, 20, 9, 0, 0, 42);

function memoryStore(): DraftStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

const broken: DraftStore = {
  getItem: () => {
    throw new Error('denied');
  },
  setItem: () => {
    throw new Error('quota');
  },
  removeItem: () => {
    throw new Error('denied');
  },
};

describe('new record form', () => {
  it('proposes the code, today, first options and empty numbers', () => {
    expect(newFormValues(m1, null, NOW)).toEqual({
      numero_ticket: 'TLX-TK-0042',
      date_depot: '20/11/2026',
      date_retrait: '20/11/2026',
      nom_client: '',
      appareil_modele: 'Téléviseur LED / Smart TV',
      panne_constatee: 'Carte alimentation / Court-circuit',
      quantite: '',
      prix_unitaire: '',
      montant_verse: '',
      mode_paiement: 'Espèces',
      statut: 'Déposé / En diagnostic',
      observations: '',
    });
  });

  it('refuses an immediate save with one message per empty required field', () => {
    const errors = validateForm(m1, computedValues(m1, newFormValues(m1, null, NOW)));
    expect(errors).toEqual({
      nom_client: 'Le champ « Client / Propriétaire » est obligatoire.',
      quantite: 'Le champ « Nb interventions » est obligatoire.',
      prix_unitaire: 'Le champ « Forfait réparation » est obligatoire.',
      montant_verse: 'Le champ « Avance reçue » est obligatoire.',
    });
  });

  it('computes totals while typing', () => {
    const c = computedValues(m1, { quantite: 2, prix_unitaire: 9000, montant_verse: 5000 });
    expect([c.montant_total, c.reste_a_payer]).toEqual([18000, 13000]);
  });

  it.each([
    [{ montant_verse: -500 }, 'montant_verse', 'Le champ « Avance reçue » ne peut pas être négatif.'],
    [{ montant_verse: 0 }, 'montant_verse', undefined],
    [{ date_depot: '31/02/2026' }, 'date_depot', "La date 31/02/2026 n'existe pas dans le calendrier."],
    [{ date_depot: '  ' }, 'date_depot', 'Le champ « Date dépôt » est obligatoire.'],
    [{ observations: '' }, 'observations', undefined],
  ])('%o gives on %s: %s', (over, key, message) => {
    const values = {
      ...newFormValues(m1, null, NOW),
      nom_client: 'A',
      quantite: 1,
      prix_unitaire: 1,
      montant_verse: 1,
      ...over,
    };
    expect(validateForm(m1, computedValues(m1, values))[key]).toBe(message);
  });
});

describe('drafts', () => {
  it('are kept per module and mode, without computed fields, and refill the next form', () => {
    const store = memoryStore();
    const key = draftKey('module1', false);
    expect(key).toBe('kovari-draft-module1-op');
    expect(draftKey('module1', true)).toBe('kovari-draft-module1-form');
    const values = { ...newFormValues(m1, null, NOW), nom_client: 'Mme A', quantite: 2 };
    writeDraft(store, key, m1, computedValues(m1, values));
    expect(JSON.parse(store.data.get(key)!)).not.toHaveProperty('montant_total');
    const later = new Date(NOW.getTime() + 10_001);
    const reopened = newFormValues(m1, readDraft(store, key), later);
    expect(reopened).toMatchObject({ nom_client: 'Mme A', quantite: 2, numero_ticket: 'TLX-TK-0042' });
    removeDraft(store, key);
    expect(readDraft(store, key)).toBeNull();
  });

  it('propose a code no record holds; a draft whose code was taken since gets a new one', () => {
    const records: RecordValues[] = [];
    // 300 tickets created in a row, each form opened on the records saved before.
    for (let i = 0; i < 300; i++) records.push(computedValues(m1, newFormValues(m1, null, NOW, records)));
    expect(new Set(records.map((r) => r.numero_ticket)).size).toBe(300);
    const draft = { numero_ticket: 'TLX-TK-0042', nom_client: 'Mme A' };
    expect(newFormValues(m1, draft, NOW, [{ numero_ticket: 'TLX-TK-0050' }]).numero_ticket).toBe('TLX-TK-0042');
    expect(newFormValues(m1, draft, NOW, [{ numero_ticket: 'TLX-TK-0042' }])).toMatchObject({
      numero_ticket: 'TLX-TK-0043',
      nom_client: 'Mme A',
    });
  });

  it.each(['{', '[1,2]', '"texte"', 'null'])('an unreadable draft %s counts as none', (text) => {
    const store = memoryStore();
    store.data.set('k', text);
    expect(readDraft(store, 'k')).toBeNull();
  });

  it('a failing store is ignored', () => {
    expect(readDraft(broken, 'k')).toBeNull();
    expect(() => writeDraft(broken, 'k', m1, {})).not.toThrow();
    expect(() => removeDraft(broken, 'k')).not.toThrow();
  });
});

describe('editing', () => {
  it('opens on every field of the record, with its id and version', () => {
    const record = { id: 'r1', numero_ticket: 'T1', quantite: 0, version_enregistrement: 4, montant_total: 9 };
    const values = editFormValues(m1, record);
    expect(values).toMatchObject({ id: 'r1', numero_ticket: 'T1', quantite: 0, nom_client: '' });
    expect(values).not.toHaveProperty('montant_total');
    expect(baseVersionOf(record)).toBe(4);
    expect(baseVersionOf({})).toBe(1);
  });
});

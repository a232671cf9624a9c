import { beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../data/catalogue';
import { clearAllTables, db } from '../data/db';
import { saveRecord } from '../data/recordStore';
import { countPractice, diplomaOf, saveAssessment, readResults } from './trainingStore';

const DAY = new Date(2026, 11, 13, 10, 0, 0, 0);
const jour = (n: number) => new Date(2026, 11, 13 + n, 10, 0, 0, 7 * n);

beforeEach(async () => {
  await clearAllTables(db);
});

describe('evaluations in the store', () => {
  it('keeps the best mark and the first reference across attempts', async () => {
    const premier = await saveAssessment('Awa Diallo', 'module2', 12, MODULES, DAY);
    expect(premier.resultat).toMatchObject({ etat: 'en_cours', note: 12 });
    await saveAssessment('Awa Diallo', 'module2', 20, MODULES, jour(1));
    await saveAssessment('Awa Diallo', 'module2', 8, MODULES, jour(2));
    expect(await db.formation.get('Awa Diallo::module2')).toEqual({
      id: 'Awa Diallo::module2',
      apprenant_id: 'Awa Diallo',
      module_id: 'module2',
      etat: 'reussi',
      note: 20,
      date_reussite: '14/12/2026',
      date_delivrance: '14/12/2026',
      reference: premier.resultat.reference,
    });
    expect(await db.formation.count()).toBe(1);
  });

  it("keeps each learner's results apart, and shares them between accounts of the same name", async () => {
    await saveAssessment('Awa Diallo', 'module1', 16, MODULES, DAY);
    await saveAssessment('Paul Ngoma', 'module1', 4, MODULES, DAY);
    expect((await readResults('Awa Diallo')).get('module1')?.note).toBe(16);
    expect((await readResults('Paul Ngoma')).get('module1')?.note).toBe(4);
  });

  it('counts practice records only', async () => {
    await saveRecord('fiches_reparations', { numero_ticket: 'TK-1' }, 'Awa', true);
    await saveRecord('fiches_reparations', { numero_ticket: 'TK-2' }, 'Awa', false);
    await saveRecord('caisse_electro', { numero_piece: 'C-1' }, 'Awa', true);
    expect(await countPractice(MODULES)).toEqual({ module1: 1, module2: 0, module3: 0, module4: 0, module5: 1 });
  });
});

describe('diploma', () => {
  it('is stored when the fifth module is first passed, and shows the same reference and dates on every later day', async () => {
    for (const [i, m] of MODULES.slice(0, 4).entries()) {
      expect((await saveAssessment('Awa Diallo', m.id, 16, MODULES, jour(i))).diplome).toBeNull();
    }
    expect(await diplomaOf('Awa Diallo', MODULES, jour(4))).toBeNull();
    const fin = await saveAssessment('Awa Diallo', 'module5', 20, MODULES, jour(4));
    expect(fin.diplome).toMatchObject({ date_reussite: '17/12/2026', date_delivrance: '17/12/2026' });
    expect(fin.diplome!.reference).toMatch(/^DIPL-TLX-\d{4}$/);

    // Opened a week later, then again after a new attempt: nothing moves.
    const ouvert = await diplomaOf('Awa Diallo', MODULES, jour(11));
    await saveAssessment('Awa Diallo', 'module5', 20, MODULES, jour(12));
    const rouvert = await diplomaOf('Awa Diallo', MODULES, jour(13));
    const attendu = { date_reussite: '17/12/2026', date_delivrance: '17/12/2026', reference: fin.diplome!.reference };
    expect(ouvert).toMatchObject(attendu);
    expect(rouvert).toMatchObject(attendu);
  });

  it('is stored on first opening for results passed before it was kept, dated from the last module passed', async () => {
    await db.formation.bulkPut(
      MODULES.map((m, i) => ({
        id: `Awa Diallo::${m.id}`,
        apprenant_id: 'Awa Diallo',
        module_id: m.id,
        etat: 'reussi',
        note: 16,
        date_reussite: `0${i + 1}/12/2026`,
        date_delivrance: `0${i + 1}/12/2026`,
        reference: `CERT-TLX-${m.id.toUpperCase()}-000${i}`,
      })),
    );
    const d = await diplomaOf('Awa Diallo', MODULES, DAY);
    expect(d).toMatchObject({ date_reussite: '05/12/2026', date_delivrance: '13/12/2026' });
    expect(await diplomaOf('Awa Diallo', MODULES, jour(3))).toEqual(d);
    expect(await db.formation.get('Awa Diallo::diplome')).toMatchObject({
      module_id: 'diplome',
      reference: d!.reference,
    });
  });
});

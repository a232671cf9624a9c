import { describe, expect, it } from 'vitest';
import { MODULES } from '../data/catalogue';
import type { ModuleDefinition } from '../data/catalogueTypes';
import {
  noticeAfterAssessment,
  newDiploma,
  grade,
  progress,
  questionsForModule,
  certificateReference,
  diplomaReference,
  resultAfterAssessment,
  learnerResults,
  type ReadResult,
} from './quiz';

// 13/12/2026 at 10:00 local; its milliseconds end in the digits the references carry.
const DAY = new Date(2026, 11, 13, 10, 0, 0, 0);
const NEXT_DAY = new Date(2026, 11, 14, 10, 0, 0, 0);
const digits = (d: Date) => String(d.getTime()).slice(-4);

describe('questions of each module', () => {
  it.each([
    ['module1', 'Fiche dépannage', 'N° ticket dépôt', 'Ticket de dépôt officiel et facture de réparation électro A4'],
    [
      'module2',
      'Forfait réparation',
      'Code tarif',
      'Grille officielle des tarifs de réparation électroménager et électronique A4',
    ],
    [
      'module3',
      'Composant / Pièce',
      'Code pièce',
      'Inventaire officiel des pièces détachées et composants électroniques A4',
    ],
    [
      'module4',
      'Client / Fournisseur',
      'Code fiche',
      'Carnet officiel des clients, apprentis et fournisseurs pièces électro A4',
    ],
    [
      'module5',
      'Opération caisse',
      'N° pièce caisse',
      'Journal de caisse atelier électro, achats pièces et bénéfice net A4',
    ],
  ])('%s: the correct answers come from its definition', (id, objet, champ, document) => {
    const module = MODULES.find((m) => m.id === id)!;
    const q = questionsForModule(module);
    expect(q).toHaveLength(5);
    expect(q.map((x) => x.options[x.correcte])).toEqual([
      objet,
      champ,
      document,
      "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
    ]);
    expect(q.map((x) => x.correcte)).toEqual([0, 1, 1, 0, 1]);
    expect(q[0].enonce).toBe(`Quel objet métier principal gère le module « ${module.nom} » ?`);
    expect(q[1].enonce).toBe(`Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`);
    expect(q[1].options).toEqual(['Clé API distante', champ, 'Mot de passe serveur']);
  });

  it('falls back when a module has no mandatory field, no field or no document', () => {
    const base = MODULES[0];
    const sansObligatoire: ModuleDefinition = {
      ...base,
      champs: base.champs.map((c) => ({ ...c, obligatoire: false })),
      documents: [],
    };
    const q = questionsForModule(sansObligatoire);
    expect(q[1].options[1]).toBe(base.champs[0].libelle);
    expect(q[2].options[1]).toBe(`Document ${base.nom} A4`);
    expect(questionsForModule({ ...base, champs: [] })[1].options[1]).toBe('Référence');
  });
});

describe('marking', () => {
  const q = questionsForModule(MODULES[0]);
  const justes = q.map((x) => x.correcte);
  const faux = (i: number) => (q[i].correcte + 1) % 3;

  it.each([
    [5, 20, true],
    [4, 16, true],
    [3, 12, false],
    [0, 0, false],
  ])('%i correct answers give %i/20 (passed: %s)', (n, score, passe) => {
    const reponses = justes.map((r, i) => (i < n ? r : faux(i)));
    expect(grade(q, reponses)).toEqual({ correctes: n, score });
    expect(score >= 14).toBe(passe);
  });

  it('needs all five answers', () => {
    expect(grade(q, [0, 1, 1, 0])).toBeNull();
    expect(grade(q, [0, undefined, 1, 0, 1])).toBeNull();
  });

  it('words the notice from this attempt', () => {
    expect(noticeAfterAssessment('Stocks', 16, 4)).toBe(
      'Évaluation réussie pour « Stocks » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !',
    );
    expect(noticeAfterAssessment('Stocks', 12, 3)).toBe(
      'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.',
    );
  });
});

describe('result rows', () => {
  it('makes references from the module and the last four digits of the time', () => {
    expect(certificateReference('module1', new Date(1796092262961))).toBe('CERT-TLX-MODULE1-2961');
    expect(diplomaReference(new Date(1796092260042))).toBe('DIPL-TLX-0042');
  });

  it('fixes the reference at a failed first attempt and keeps it when the module is passed later', () => {
    const echec = resultAfterAssessment(undefined, 'Awa Diallo', 'module3', 8, DAY);
    expect(echec).toEqual({
      id: 'Awa Diallo::module3',
      apprenant_id: 'Awa Diallo',
      module_id: 'module3',
      etat: 'en_cours',
      note: 8,
      reference: `CERT-TLX-MODULE3-${digits(DAY)}`,
    });
    const reussite = resultAfterAssessment(echec, 'Awa Diallo', 'module3', 16, NEXT_DAY);
    expect(reussite).toMatchObject({
      etat: 'reussi',
      note: 16,
      reference: echec.reference,
      date_reussite: '14/12/2026',
      date_delivrance: '14/12/2026',
    });
  });

  it('keeps the best mark, its dates and its state after a lower score', () => {
    const premier = resultAfterAssessment(undefined, 'Awa Diallo', 'module1', 20, DAY);
    const ensuite = resultAfterAssessment(premier, 'Awa Diallo', 'module1', 8, NEXT_DAY);
    expect(ensuite).toEqual(premier);
    expect(noticeAfterAssessment('x', 8, 2)).toMatch(/^Note obtenue : 8\/20/);
  });

  it('reads a foreign stored note as no mark', () => {
    const r = resultAfterAssessment({ note: undefined, reference: 'CERT-TLX-MODULE1-0001' }, 'A', 'module1', 12, DAY);
    expect(r).toMatchObject({ note: 12, etat: 'en_cours', reference: 'CERT-TLX-MODULE1-0001' });
  });

  it("keeps only the learner's rows whose module id is a text; same name, same results", () => {
    const rows = [
      { id: 'A::module1', apprenant_id: 'A', module_id: 'module1', note: 16, reference: 'R1' },
      { id: 'B::module1', apprenant_id: 'B', module_id: 'module1', note: 20 },
      { id: 'A::x', apprenant_id: 'A', module_id: 7, note: 20 },
      { id: 'A::module2', apprenant_id: 'A', module_id: 'module2', note: '20' },
    ];
    const r = learnerResults(rows, 'A');
    expect([...r.keys()]).toEqual(['module1', 'module2']);
    expect(r.get('module1')).toEqual({
      note: 16,
      reference: 'R1',
      date_reussite: undefined,
      date_delivrance: undefined,
    });
    expect(r.get('module2')?.note).toBeUndefined();
  });
});

describe('diploma', () => {
  const passe = (date: string): ReadResult => ({
    note: 16,
    date_reussite: date,
    date_delivrance: date,
    reference: 'R',
  });
  const tous = (dates: string[]) => new Map<string, ReadResult>(MODULES.map((m, i) => [m.id, passe(dates[i])]));

  it('is reached only when every module has at least 14', () => {
    const r = tous(['01/12/2026', '02/12/2026', '03/12/2026', '04/12/2026', '05/12/2026']);
    expect(progress(MODULES, r)).toEqual({ reussis: 5, total: 5, diplome: true });
    r.set('module4', { ...passe('04/12/2026'), note: 12 });
    expect(progress(MODULES, r)).toEqual({ reussis: 4, total: 5, diplome: false });
    expect(newDiploma(MODULES, r, 'A', DAY)).toBeNull();
    r.delete('module4');
    expect(progress(MODULES, r).diplome).toBe(false);
  });

  it('is made once, dated the day the last module was passed, with its own reference', () => {
    const r = tous(['01/12/2026', '28/11/2026', '13/12/2026', '04/12/2026', '05/12/2026']);
    const d = newDiploma(MODULES, r, 'Awa Diallo', DAY);
    expect(d).toEqual({
      id: 'Awa Diallo::diplome',
      apprenant_id: 'Awa Diallo',
      module_id: 'diplome',
      etat: 'reussi',
      date_reussite: '13/12/2026',
      date_delivrance: '13/12/2026',
      reference: `DIPL-TLX-${digits(DAY)}`,
    });
    // Once stored, it is never made again: the dates and reference stay.
    r.set('diplome', { date_reussite: d!.date_reussite, date_delivrance: d!.date_delivrance, reference: d!.reference });
    expect(newDiploma(MODULES, r, 'Awa Diallo', NEXT_DAY)).toBeNull();
  });
});

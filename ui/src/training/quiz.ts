// The evaluations of the training: five questions per module, filled in from the
// module's definition, marked out of 20 (4 points a correct answer, passed at
// 14); the result row kept per learner and module, and the final diploma.
import type { ModuleDefinition } from '../data/catalogueTypes';
import { formatDate } from '../data/dates';
import { SHORT_CODE } from '../data/identity';

/** Pass mark out of 20. */
export const PASS_MARK = 14;
export const POINTS_PER_RIGHT_ANSWER = 4;
export const QUESTION_COUNT = 5;

export interface Question {
  enonce: string;
  options: string[];
  /** Index of the correct option. */
  correcte: number;
}

/** The first document's name of a module, or none. */
export function firstDocument(module: ModuleDefinition): string | undefined {
  return module.documents[0]?.nom || undefined;
}

/** The label of the module's first mandatory field, else of its first field, else "Référence". */
function referenceField(module: ModuleDefinition): string {
  return (module.champs.find((c) => c.obligatoire) ?? module.champs[0])?.libelle || 'Référence';
}

/** The five questions of a module, options in the order shown. */
export function questionsForModule(module: ModuleDefinition): Question[] {
  return [
    {
      enonce: `Quel objet métier principal gère le module « ${module.nom} » ?`,
      options: [module.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      correcte: 0,
    },
    {
      enonce: `Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`,
      options: ['Clé API distante', referenceField(module), 'Mot de passe serveur'],
      correcte: 1,
    },
    {
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', firstDocument(module) ?? `Document ${module.nom} A4`, 'Une page web externe'],
      correcte: 1,
    },
    {
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      correcte: 0,
    },
    {
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      correcte: 1,
    },
  ];
}

export const NOTICE_MISSING_ANSWERS = "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

/**
 * The mark of an attempt: the number of correct answers and the score out of
 * 20; null while a question is left unanswered.
 */
export function grade(
  questions: readonly Question[],
  reponses: readonly (number | undefined)[],
): { correctes: number; score: number } | null {
  if (questions.some((_, i) => reponses[i] === undefined)) return null;
  const correctes = questions.filter((q, i) => reponses[i] === q.correcte).length;
  return { correctes, score: correctes * POINTS_PER_RIGHT_ANSWER };
}

/** The notice after an attempt, from this attempt's score. */
export function noticeAfterAssessment(moduleNom: string, score: number, correctes: number): string {
  return score >= PASS_MARK
    ? `Évaluation réussie pour « ${moduleNom} » : ${score}/20 (${correctes}/5 bonnes réponses). Certificat officiel débloqué !`
    : `Note obtenue : ${score}/20 (${correctes}/5). Le seuil requis est de ${PASS_MARK}/20 — relisez le guide et réessayez.`;
}

/** Last four digits of the time in milliseconds since 1970. */
function fourDigits(now: Date): string {
  return String(now.getTime()).slice(-4).padStart(4, '0');
}

/** "CERT-TLX-MODULE1-2961". */
export function certificateReference(moduleId: string, now: Date): string {
  return `CERT-${SHORT_CODE}-${moduleId.toUpperCase()}-${fourDigits(now)}`;
}

/** "DIPL-TLX-2961". */
export function diplomaReference(now: Date): string {
  return `DIPL-${SHORT_CODE}-${fourDigits(now)}`;
}

/** A row of the `formation` table: one learner's result for one module. */
export type ModuleResult = {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
};

/** "{learner}::module3": one row per learner name and module. */
export function resultId(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const readGrade = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/** A stored row as the screen reads it (any field may be missing or foreign). */
export interface ReadResult {
  note?: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference?: string;
}

export function readResult(row: Record<string, unknown> | undefined): ReadResult | undefined {
  if (!row) return undefined;
  return {
    note: readGrade(row.note),
    date_reussite: texte(row.date_reussite),
    date_delivrance: texte(row.date_delivrance),
    reference: texte(row.reference),
  };
}

/**
 * The row written after an attempt. The best mark is kept; the reference is the
 * one fixed at the first attempt (even a failed one); the pass and issue dates
 * are set on the day the module is first passed and never move afterwards.
 */
export function resultAfterAssessment(
  precedent: ReadResult | undefined,
  apprenant: string,
  moduleId: string,
  score: number,
  now: Date,
): ModuleResult {
  const note = Math.max(precedent?.note ?? 0, score);
  const aujourdhui = formatDate(now);
  const reussi = note >= PASS_MARK;
  const row: ModuleResult = {
    id: resultId(apprenant, moduleId),
    apprenant_id: apprenant,
    module_id: moduleId,
    etat: reussi ? 'reussi' : 'en_cours',
    note,
    reference: precedent?.reference ?? certificateReference(moduleId, now),
  };
  const dateReussite = precedent?.date_reussite ?? (reussi ? aujourdhui : undefined);
  const dateDelivrance = precedent?.date_delivrance ?? (reussi ? aujourdhui : undefined);
  if (dateReussite) row.date_reussite = dateReussite;
  if (dateDelivrance) row.date_delivrance = dateDelivrance;
  return row;
}

/** The learner's results by module id, from every row of the table. */
export function learnerResults(rows: readonly Record<string, unknown>[], apprenant: string): Map<string, ReadResult> {
  const parModule = new Map<string, ReadResult>();
  for (const row of rows) {
    if (row.apprenant_id !== apprenant || typeof row.module_id !== 'string') continue;
    parModule.set(row.module_id, readResult(row)!);
  }
  return parModule;
}

export const isPassed = (r: ReadResult | undefined): boolean => (r?.note ?? -1) >= PASS_MARK;

/** Number of the given modules passed, and whether the diploma is reached. */
export function progress(modules: readonly Pick<ModuleDefinition, 'id'>[], resultats: ReadonlyMap<string, ReadResult>) {
  const reussis = modules.filter((m) => isPassed(resultats.get(m.id))).length;
  return { reussis, total: modules.length, diplome: modules.length > 0 && reussis === modules.length };
}

/** `module_id` of the learner's diploma row, beside the module rows. */
export const DIPLOMA_ID = 'diplome';

/** The diploma as stored: its reference and dates are fixed once. */
export type Diploma = {
  id: string;
  apprenant_id: string;
  module_id: typeof DIPLOMA_ID;
  etat: 'reussi';
  date_reussite: string;
  date_delivrance: string;
  reference: string;
};

function dayOf(jjmmaaaa: string | undefined): number {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(jjmmaaaa ?? '');
  return m ? Number(m[3] + m[2] + m[1]) : 0;
}

/**
 * The diploma to store when the learner has passed every module and has none
 * yet; null otherwise. Its pass date is the day the last module was passed (the
 * latest of the modules' pass dates, today when none is readable), its issue
 * date is today, and its reference is made once, here.
 */
export function newDiploma(
  modules: readonly Pick<ModuleDefinition, 'id'>[],
  resultats: ReadonlyMap<string, ReadResult>,
  apprenant: string,
  now: Date,
): Diploma | null {
  if (!progress(modules, resultats).diplome) return null;
  if (resultats.get(DIPLOMA_ID)?.reference) return null;
  const aujourdhui = formatDate(now);
  const derniere = modules
    .map((m) => resultats.get(m.id)?.date_reussite)
    .filter((d): d is string => dayOf(d) > 0)
    .sort((a, b) => dayOf(a) - dayOf(b))
    .pop();
  return {
    id: resultId(apprenant, DIPLOMA_ID),
    apprenant_id: apprenant,
    module_id: DIPLOMA_ID,
    etat: 'reussi',
    date_reussite: derniere ?? aujourdhui,
    date_delivrance: aujourdhui,
    reference: diplomaReference(now),
  };
}

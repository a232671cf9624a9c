// The evaluations of the training: five questions per module, filled in from the
// module's definition, marked out of 20 (4 points a correct answer, passed at
// 14); the result row kept per learner and module, and the final diploma.
import type { ModuleDefinition } from '../data/catalogueTypes';
import { formatDate } from '../data/dates';
import { CODE_COURT } from '../data/identity';

/** Pass mark out of 20. */
export const SEUIL = 14;
export const POINTS_PAR_BONNE_REPONSE = 4;
export const NB_QUESTIONS = 5;

export interface Question {
  enonce: string;
  options: string[];
  /** Index of the correct option. */
  correcte: number;
}

/** The first document's name of a module, or none. */
export function premierDocument(module: ModuleDefinition): string | undefined {
  return module.documents[0]?.nom || undefined;
}

/** The label of the module's first mandatory field, else of its first field, else "Référence". */
function champReference(module: ModuleDefinition): string {
  return (module.champs.find((c) => c.obligatoire) ?? module.champs[0])?.libelle || 'Référence';
}

/** The five questions of a module, options in the order shown. */
export function questionsDuModule(module: ModuleDefinition): Question[] {
  return [
    {
      enonce: `Quel objet métier principal gère le module « ${module.nom} » ?`,
      options: [module.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      correcte: 0,
    },
    {
      enonce: `Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`,
      options: ['Clé API distante', champReference(module), 'Mot de passe serveur'],
      correcte: 1,
    },
    {
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', premierDocument(module) ?? `Document ${module.nom} A4`, 'Une page web externe'],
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

export const AVIS_REPONSES_MANQUANTES = "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

/**
 * The mark of an attempt: the number of correct answers and the score out of
 * 20; null while a question is left unanswered.
 */
export function noter(
  questions: readonly Question[],
  reponses: readonly (number | undefined)[],
): { correctes: number; score: number } | null {
  if (questions.some((_, i) => reponses[i] === undefined)) return null;
  const correctes = questions.filter((q, i) => reponses[i] === q.correcte).length;
  return { correctes, score: correctes * POINTS_PAR_BONNE_REPONSE };
}

/** The notice after an attempt, from this attempt's score. */
export function avisApresEvaluation(moduleNom: string, score: number, correctes: number): string {
  return score >= SEUIL
    ? `Évaluation réussie pour « ${moduleNom} » : ${score}/20 (${correctes}/5 bonnes réponses). Certificat officiel débloqué !`
    : `Note obtenue : ${score}/20 (${correctes}/5). Le seuil requis est de ${SEUIL}/20 — relisez le guide et réessayez.`;
}

/** Last four digits of the time in milliseconds since 1970. */
function quatreChiffres(now: Date): string {
  return String(now.getTime()).slice(-4).padStart(4, '0');
}

/** "CERT-TLX-MODULE1-2961". */
export function referenceCertificat(moduleId: string, now: Date): string {
  return `CERT-${CODE_COURT}-${moduleId.toUpperCase()}-${quatreChiffres(now)}`;
}

/** "DIPL-TLX-2961". */
export function referenceDiplome(now: Date): string {
  return `DIPL-${CODE_COURT}-${quatreChiffres(now)}`;
}

/** A row of the `formation` table: one learner's result for one module. */
export type ResultatModule = {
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
export function idResultat(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const noteLue = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/** A stored row as the screen reads it (any field may be missing or foreign). */
export interface ResultatLu {
  note?: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference?: string;
}

export function lireResultat(row: Record<string, unknown> | undefined): ResultatLu | undefined {
  if (!row) return undefined;
  return {
    note: noteLue(row.note),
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
export function resultatApresEvaluation(
  precedent: ResultatLu | undefined,
  apprenant: string,
  moduleId: string,
  score: number,
  now: Date,
): ResultatModule {
  const note = Math.max(precedent?.note ?? 0, score);
  const aujourdhui = formatDate(now);
  const reussi = note >= SEUIL;
  const row: ResultatModule = {
    id: idResultat(apprenant, moduleId),
    apprenant_id: apprenant,
    module_id: moduleId,
    etat: reussi ? 'reussi' : 'en_cours',
    note,
    reference: precedent?.reference ?? referenceCertificat(moduleId, now),
  };
  const dateReussite = precedent?.date_reussite ?? (reussi ? aujourdhui : undefined);
  const dateDelivrance = precedent?.date_delivrance ?? (reussi ? aujourdhui : undefined);
  if (dateReussite) row.date_reussite = dateReussite;
  if (dateDelivrance) row.date_delivrance = dateDelivrance;
  return row;
}

/** The learner's results by module id, from every row of the table. */
export function resultatsDeLApprenant(
  rows: readonly Record<string, unknown>[],
  apprenant: string,
): Map<string, ResultatLu> {
  const parModule = new Map<string, ResultatLu>();
  for (const row of rows) {
    if (row.apprenant_id !== apprenant || typeof row.module_id !== 'string') continue;
    parModule.set(row.module_id, lireResultat(row)!);
  }
  return parModule;
}

export const estReussi = (r: ResultatLu | undefined): boolean => (r?.note ?? -1) >= SEUIL;

/** Number of the given modules passed, and whether the diploma is reached. */
export function progression(
  modules: readonly Pick<ModuleDefinition, 'id'>[],
  resultats: ReadonlyMap<string, ResultatLu>,
) {
  const reussis = modules.filter((m) => estReussi(resultats.get(m.id))).length;
  return { reussis, total: modules.length, diplome: modules.length > 0 && reussis === modules.length };
}

/** `module_id` of the learner's diploma row, beside the module rows. */
export const ID_DIPLOME = 'diplome';

/** The diploma as stored: its reference and dates are fixed once. */
export type Diplome = {
  id: string;
  apprenant_id: string;
  module_id: typeof ID_DIPLOME;
  etat: 'reussi';
  date_reussite: string;
  date_delivrance: string;
  reference: string;
};

function jourDe(jjmmaaaa: string | undefined): number {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(jjmmaaaa ?? '');
  return m ? Number(m[3] + m[2] + m[1]) : 0;
}

/**
 * The diploma to store when the learner has passed every module and has none
 * yet; null otherwise. Its pass date is the day the last module was passed (the
 * latest of the modules' pass dates, today when none is readable), its issue
 * date is today, and its reference is made once, here.
 */
export function nouveauDiplome(
  modules: readonly Pick<ModuleDefinition, 'id'>[],
  resultats: ReadonlyMap<string, ResultatLu>,
  apprenant: string,
  now: Date,
): Diplome | null {
  if (!progression(modules, resultats).diplome) return null;
  if (resultats.get(ID_DIPLOME)?.reference) return null;
  const aujourdhui = formatDate(now);
  const derniere = modules
    .map((m) => resultats.get(m.id)?.date_reussite)
    .filter((d): d is string => jourDe(d) > 0)
    .sort((a, b) => jourDe(a) - jourDe(b))
    .pop();
  return {
    id: idResultat(apprenant, ID_DIPLOME),
    apprenant_id: apprenant,
    module_id: ID_DIPLOME,
    etat: 'reussi',
    date_reussite: derniere ?? aujourdhui,
    date_delivrance: aujourdhui,
    reference: referenceDiplome(now),
  };
}

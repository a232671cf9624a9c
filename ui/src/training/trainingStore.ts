// The training's effects: results in the `formation` table, counts of practice
// records, and the titles saved as PDF files.
import type { ModuleDefinition } from '../data/catalogueTypes';
import { db as defaultDb, type KovariDatabase } from '../data/db';
import { render } from '../host/pdfRenderer';
import { saveFile, type SaveFileResult } from '../host/saveFile';
import {
  readResult,
  newDiploma,
  resultAfterAssessment,
  learnerResults,
  type Diploma,
  type ReadResult,
  type ModuleResult,
} from './quiz';
import { titleDescription, titleFileName, type CompleteTitleRequest } from './titles';
import { errorMessage } from '../data/values';

type Modules = readonly Pick<ModuleDefinition, 'id'>[];

/** The learner's results by module id (the diploma under "diplome"). */
export async function readResults(
  apprenant: string,
  database: KovariDatabase = defaultDb,
): Promise<Map<string, ReadResult>> {
  const rows = await database.formation.where('apprenant_id').equals(apprenant).toArray();
  return learnerResults(rows, apprenant);
}

/** Practice records per module id (records whose `est_formation` is true). */
export async function countPractice(
  modules: readonly Pick<ModuleDefinition, 'id' | 'table'>[],
  database: KovariDatabase = defaultDb,
): Promise<Record<string, number>> {
  const counts = await Promise.all(
    modules.map((m) =>
      database
        .moduleTable(m.table)
        .filter((r) => r.est_formation === true)
        .count(),
    ),
  );
  return Object.fromEntries(modules.map((m, i) => [m.id, counts[i]]));
}

/**
 * Stores an attempt in one transaction: the module's row (best mark, first
 * reference, first pass date) and, when this attempt completes the course for
 * the first time, the diploma with its reference and dates, fixed from then on.
 */
export async function saveAssessment(
  apprenant: string,
  moduleId: string,
  score: number,
  modules: Modules,
  now: Date = new Date(),
  database: KovariDatabase = defaultDb,
): Promise<{ resultat: ModuleResult; diplome: Diploma | null }> {
  return database.transaction('rw', database.formation, async () => {
    const precedent = readResult(await database.formation.get(`${apprenant}::${moduleId}`));
    const resultat = resultAfterAssessment(precedent, apprenant, moduleId, score, now);
    await database.formation.put(resultat);
    const diplome = newDiploma(modules, await readResults(apprenant, database), apprenant, now);
    if (diplome) await database.formation.put(diplome);
    return { resultat, diplome };
  });
}

/**
 * The learner's diploma, stored on first need when every module is passed but
 * no diploma was kept yet (results from before it was kept); null while the
 * course is not complete.
 */
export async function diplomaOf(
  apprenant: string,
  modules: Modules,
  now: Date = new Date(),
  database: KovariDatabase = defaultDb,
): Promise<ReadResult | null> {
  return database.transaction('rw', database.formation, async () => {
    const resultats = await readResults(apprenant, database);
    const nouveau = newDiploma(modules, resultats, apprenant, now);
    if (nouveau) {
      await database.formation.put(nouveau);
      return readResult(nouveau)!;
    }
    return resultats.get('diplome') ?? null;
  });
}

/** Renders a title and saves it (not opened after); a failure comes back as `ok` false. */
export async function saveTitlePdf(demande: CompleteTitleRequest): Promise<SaveFileResult> {
  let base64: string;
  try {
    base64 = await render(titleDescription(demande));
  } catch (e) {
    return { ok: false, chemin: '', message: `Erreur titre PDF : ${errorMessage(e)}` };
  }
  return saveFile(titleFileName(demande), 'application/pdf', base64, false);
}

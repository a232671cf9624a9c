// The training's effects: results in the `formation` table, counts of practice
// records, and the titles saved as PDF files.
import type { ModuleDefinition } from '../data/catalogueTypes';
import { db as defaultDb, type KovariDatabase } from '../data/db';
import { render } from '../host/pdfRenderer';
import { saveFile, type SaveFileResult } from '../host/saveFile';
import {
  lireResultat,
  nouveauDiplome,
  resultatApresEvaluation,
  resultatsDeLApprenant,
  type Diplome,
  type ResultatLu,
  type ResultatModule,
} from './quiz';
import { descriptionTitre, nomFichierTitre, type DemandeTitreComplete } from './titles';

type Modules = readonly Pick<ModuleDefinition, 'id'>[];

/** The learner's results by module id (the diploma under "diplome"). */
export async function lireResultats(
  apprenant: string,
  database: KovariDatabase = defaultDb,
): Promise<Map<string, ResultatLu>> {
  const rows = await database.formation.where('apprenant_id').equals(apprenant).toArray();
  return resultatsDeLApprenant(rows, apprenant);
}

/** Practice records per module id (records whose `est_formation` is true). */
export async function compterEntrainement(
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
export async function enregistrerEvaluation(
  apprenant: string,
  moduleId: string,
  score: number,
  modules: Modules,
  now: Date = new Date(),
  database: KovariDatabase = defaultDb,
): Promise<{ resultat: ResultatModule; diplome: Diplome | null }> {
  return database.transaction('rw', database.formation, async () => {
    const precedent = lireResultat(await database.formation.get(`${apprenant}::${moduleId}`));
    const resultat = resultatApresEvaluation(precedent, apprenant, moduleId, score, now);
    await database.formation.put(resultat);
    const diplome = nouveauDiplome(modules, await lireResultats(apprenant, database), apprenant, now);
    if (diplome) await database.formation.put(diplome);
    return { resultat, diplome };
  });
}

/**
 * The learner's diploma, stored on first need when every module is passed but
 * no diploma was kept yet (results from before it was kept); null while the
 * course is not complete.
 */
export async function diplomeDe(
  apprenant: string,
  modules: Modules,
  now: Date = new Date(),
  database: KovariDatabase = defaultDb,
): Promise<ResultatLu | null> {
  return database.transaction('rw', database.formation, async () => {
    const resultats = await lireResultats(apprenant, database);
    const nouveau = nouveauDiplome(modules, resultats, apprenant, now);
    if (nouveau) {
      await database.formation.put(nouveau);
      return lireResultat(nouveau)!;
    }
    return resultats.get('diplome') ?? null;
  });
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Renders a title and saves it (not opened after); a failure comes back as `ok` false. */
export async function enregistrerTitrePdf(demande: DemandeTitreComplete): Promise<SaveFileResult> {
  let base64: string;
  try {
    base64 = await render(descriptionTitre(demande));
  } catch (e) {
    return { ok: false, chemin: '', message: `Erreur titre PDF : ${errorText(e)}` };
  }
  return saveFile(nomFichierTitre(demande), 'application/pdf', base64, false);
}

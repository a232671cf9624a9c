// Collected changes that met an owner's edit, kept in the store until the owner
// settles them: the conflict dialog's queue lives in memory and may be
// postponed or lost with the window, and the server no longer holds the change.
import { sameConflict, type ConflictItem } from '../../data/conflictItem';
import { db as defaultDb, type KovariDatabase } from '../../data/db';

/** `meta` key of the waiting conflicts. */
export const META_CONFLITS_COLLECTES = 'conflits_wifi_collectes';

/** Source of a conflict raised on the owner's device by a collected change. */
export const SOURCE_COLLECTE = 'wifi-collecte';

/**
 * `local`: the owner's record as stored when the change was collected (empty,
 * with `supprime` "local", when the owner had deleted it); `distant`: the
 * collaborator's record as the server stored it (empty, with `supprime`
 * "distant", for a collaborator's deletion).
 */
export type ConflitCollecte = ConflictItem & { source: typeof SOURCE_COLLECTE; utilisateur: string };

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function lireListe(valeur: unknown): ConflitCollecte[] {
  if (!Array.isArray(valeur)) return [];
  return valeur
    .filter(
      (c): c is ConflitCollecte =>
        estObjet(c) &&
        typeof c.table === 'string' &&
        typeof c.id === 'string' &&
        estObjet(c.local) &&
        estObjet(c.distant),
    )
    .map((c) => ({
      ...c,
      source: SOURCE_COLLECTE,
      utilisateur: typeof c.utilisateur === 'string' ? c.utilisateur : '',
    }));
}

export async function lireConflitsCollectes(database: KovariDatabase = defaultDb): Promise<ConflitCollecte[]> {
  return lireListe((await database.meta.get(META_CONFLITS_COLLECTES))?.valeur);
}

/** Adds a waiting conflict; the same conflict raised again replaces the older (see `sameConflict`). */
export async function garderConflit(item: ConflitCollecte, database: KovariDatabase = defaultDb): Promise<void> {
  await database.transaction('rw', database.meta, async () => {
    const liste = (await lireConflitsCollectes(database)).filter((c) => !sameConflict(c, item));
    await database.meta.put({ cle: META_CONFLITS_COLLECTES, valeur: [...liste, item] });
  });
}

/** The owner settled this conflict; other conflicts of the same record stay. */
export async function oublierConflit(item: ConflictItem, database: KovariDatabase = defaultDb): Promise<void> {
  await database.transaction('rw', database.meta, async () => {
    const liste = await lireConflitsCollectes(database);
    await database.meta.put({ cle: META_CONFLITS_COLLECTES, valeur: liste.filter((c) => !sameConflict(c, item)) });
  });
}

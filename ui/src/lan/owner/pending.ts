// Collected changes that met an owner's edit, kept in the store until the owner
// settles them: the conflict dialog's queue lives in memory and may be
// postponed or lost with the window, and the server no longer holds the change.
import { sameConflict, type ConflictItem } from '../../data/conflictItem';
import { db as defaultDb, type KovariDatabase } from '../../data/db';
import { isObject } from '../../data/values';

/** `meta` key of the waiting conflicts. */
export const META_COLLECTED_CONFLICTS = 'conflits_wifi_collectes';

/** Source of a conflict raised on the owner's device by a collected change. */
export const COLLECTION_SOURCE = 'wifi-collecte';

/**
 * `local`: the owner's record as stored when the change was collected (empty,
 * with `supprime` "local", when the owner had deleted it); `distant`: the
 * collaborator's record as the server stored it (empty, with `supprime`
 * "distant", for a collaborator's deletion).
 */
export type CollectedConflict = ConflictItem & { source: typeof COLLECTION_SOURCE; utilisateur: string };

function readList(value: unknown): CollectedConflict[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(
      (c): c is CollectedConflict =>
        isObject(c) &&
        typeof c.table === 'string' &&
        typeof c.id === 'string' &&
        isObject(c.local) &&
        isObject(c.distant),
    )
    .map((c) => ({
      ...c,
      source: COLLECTION_SOURCE,
      utilisateur: typeof c.utilisateur === 'string' ? c.utilisateur : '',
    }));
}

export async function readCollectedConflicts(database: KovariDatabase = defaultDb): Promise<CollectedConflict[]> {
  return readList((await database.meta.get(META_COLLECTED_CONFLICTS))?.valeur);
}

/** Adds a waiting conflict; the same conflict raised again replaces the older (see `sameConflict`). */
export async function keepConflict(item: CollectedConflict, database: KovariDatabase = defaultDb): Promise<void> {
  await database.transaction('rw', database.meta, async () => {
    const list = (await readCollectedConflicts(database)).filter((c) => !sameConflict(c, item));
    await database.meta.put({ cle: META_COLLECTED_CONFLICTS, valeur: [...list, item] });
  });
}

/** The owner settled this conflict; other conflicts of the same record stay. */
export async function forgetConflict(item: ConflictItem, database: KovariDatabase = defaultDb): Promise<void> {
  await database.transaction('rw', database.meta, async () => {
    const list = await readCollectedConflicts(database);
    await database.meta.put({ cle: META_COLLECTED_CONFLICTS, valeur: list.filter((c) => !sameConflict(c, item)) });
  });
}

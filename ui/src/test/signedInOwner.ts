// The owner account that shell tests start with, already signed in: the
// application opens on its dashboard without the set-up or the PIN face.
import { clearAllTables, db, type Account } from '../data/db';

export const OWNER: Account = {
  id: 'b-2',
  identifiant: 'patron',
  nom_affiche: 'patron',
  nom_complet: 'Paul Patron',
  role: 'proprietaire',
  sel_hex: '00'.repeat(16),
  pin_hash_hex: 'ab'.repeat(32),
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

/**
 * Empties the database and both web storages, stores the owner (then `others`)
 * and the profile when one is given, and opens the owner's session.
 */
export async function startSignedInOwner(options: { others?: Account[]; structure?: object } = {}): Promise<void> {
  await clearAllTables();
  localStorage.clear();
  sessionStorage.clear();
  await db.comptes.bulkPut([OWNER, ...(options.others ?? [])]);
  if (options.structure) await db.parametres.put({ cle: 'structure', valeur: options.structure });
  sessionStorage.setItem('kovari-session-uid', OWNER.id);
}

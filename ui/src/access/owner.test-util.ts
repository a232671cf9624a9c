// The owner account of the team tests: the team screen and its store act in its name.
import type { Account } from '../data/db';

export const OWNER: Account = {
  id: '00000000-0000-4000-8000-000000000000',
  identifiant: 'Patron',
  nom_affiche: 'Patron',
  nom_complet: 'Jean Mbemba',
  role: 'proprietaire',
  sel_hex: '0'.repeat(32),
  pin_hash_hex: '0'.repeat(64),
  actif: true,
  cree_le: '2026-12-01T00:00:00.000Z',
};

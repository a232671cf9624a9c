import Dexie from 'dexie';
import { afterAll, describe, expect, it } from 'vitest';
import { DATABASE_NAME, KovariDatabase, databaseNameFor, db, openDatabase } from './db';

describe('database', () => {
  it('is named after the package identifier', () => {
    expect(DATABASE_NAME).toBe('kovari_com_kovari_trelix');
    expect(databaseNameFor('com.kovari-trelix.é2')).toBe('kovari_com_kovari_trelix__2');
    expect(db.name).toBe('kovari_com_kovari_trelix');
  });

  it('opens with the ten tables, their own primary keys and the derived indexes', async () => {
    await openDatabase();
    const layout = Object.fromEntries(
      db.tables.map((t) => [
        t.name,
        [t.schema.primKey.keyPath, t.schema.primKey.auto, ...t.schema.indexes.map((i) => i.name)],
      ]),
    );
    expect(layout).toEqual({
      comptes: ['id', false, 'identifiant', 'role', 'actif'],
      parametres: ['cle', false],
      journal: ['id', false, 'horodatage', 'action', 'cible'],
      meta: ['cle', false],
      formation: ['id', false, 'apprenant_id', 'module_id', 'etat'],
      fiches_reparations: [
        'id',
        false,
        'cree_le',
        'est_exemple',
        'est_formation',
        'numero_ticket',
        'date_depot',
        'nom_client',
        'appareil_modele',
      ],
      baremes_electro: [
        'id',
        false,
        'cree_le',
        'est_exemple',
        'est_formation',
        'code_forfait',
        'designation',
        'categorie',
        'cout_revient',
      ],
      stocks_composants: [
        'id',
        false,
        'cree_le',
        'est_exemple',
        'est_formation',
        'code_piece',
        'designation',
        'categorie',
        'stock_actuel',
      ],
      clients_fournisseurs: [
        'id',
        false,
        'cree_le',
        'est_exemple',
        'est_formation',
        'code_contact',
        'nom_complet',
        'categorie_contact',
        'telephone',
      ],
      caisse_electro: [
        'id',
        false,
        'cree_le',
        'est_exemple',
        'est_formation',
        'numero_piece',
        'date_operation',
        'type_operation',
        'libelle_operation',
      ],
    });
    expect(db.verno).toBe(1);
  });

  it('refuses a row without its key and a table name outside the catalogue', async () => {
    const other = new KovariDatabase('kovari_test_keys');
    await expect(other.meta.put({ valeur: 1 } as never)).rejects.toThrow();
    expect(() => other.moduleTable('comptes')).toThrow();
    expect(other.moduleTable('caisse_electro').name).toBe('caisse_electro');
    other.close();
    await Dexie.delete('kovari_test_keys');
  });
});

afterAll(() => db.close());

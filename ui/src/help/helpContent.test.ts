import { describe, expect, it } from 'vitest';
import { MODULES } from '../data/catalogue';
import { helpForModule } from './helpContent';

describe('help of a module', () => {
  it('lists the mandatory fields of the repair tickets', () => {
    expect(helpForModule(MODULES[0])).toEqual({
      objet: 'Fiche dépannage',
      document: 'Ticket de dépôt officiel et facture de réparation électro A4',
      champs: [
        'N° ticket dépôt',
        'Date dépôt',
        'Date retrait prévue',
        'Client / Propriétaire',
        'Appareil & Marque',
        'Panne diagnostiquée',
        'Nb interventions',
        'Forfait réparation',
        'Avance reçue',
        'Paiement',
        'État atelier',
      ],
    });
  });

  it('falls back to "Document A4" and to the first four fields', () => {
    const m = MODULES[2];
    const aide = helpForModule({ ...m, documents: [], champs: m.champs.map((c) => ({ ...c, obligatoire: false })) });
    expect(aide.document).toBe('Document A4');
    expect(aide.champs).toEqual(m.champs.slice(0, 4).map((c) => c.libelle));
  });
});

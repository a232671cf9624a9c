import { describe, expect, it } from 'vitest';
import { MODULES, moduleById, type FieldDefinition, type ModuleDefinition } from '../data/catalogue';
import {
  estimateWidthEm,
  formRegime,
  layoutForm,
  packRows,
  pairNarrow,
  presentField,
  rowPercentages,
  shortenLabel,
  widthProfile,
} from './fieldPresentation';

const mod = (id: string): ModuleDefinition => moduleById(id)!;
const field = (m: string, key: string): FieldDefinition => mod(m).champs.find((f) => f.cle === key)!;

// Expected short labels of the whole catalogue in FCFA, with the width and the
// half-column flag where the reference table gives them (H = half column).
type Expect = [key: string, short: string, width?: number, half?: boolean];
const SHORT_LABELS: Record<string, Expect[]> = {
  module1: [
    ['numero_ticket', 'N° ticket dépôt', 8.26, true],
    ['date_depot', 'Date dépôt', 6.08, true],
    ['date_retrait', 'Date retrait prévue', 10.08, false],
    ['nom_client', 'Client / Propriétaire'],
    ['appareil_modele', 'Appareil & Marque'],
    ['panne_constatee', 'Panne diagnostiquée'],
    ['quantite', 'Nb interventions', 8.82, false],
    ['prix_unitaire', 'Forfait réparation (FCFA)'],
    ['montant_total', 'Total facture (FCFA)'],
    ['montant_verse', 'Avance reçue (FCFA)'],
    ['reste_a_payer', 'Solde au retrait (FCFA)'],
    ['mode_paiement', 'Paiement', 5.32, true],
    ['statut', 'État atelier', 6.44, true],
    ['observations', 'N° série'],
  ],
  module2: [
    ['code_forfait', 'Code tarif', 5.7, true],
    ['designation', 'Réparation / Dépannage'],
    ['categorie', 'Catégorie appareil'],
    ['cout_revient', 'Coût composants & gaz (FCFA)'],
    ['prix_unitaire', 'Tarif client TTC (FCFA)'],
    ['marge_unitaire', 'Marge nette atelier'],
    ['garantie_jours', 'Garantie atelier', 8.44, true],
    ['statut', 'Statut tarif', 6.4, true],
    ['observations', 'Pièces incluses &'],
  ],
  module3: [
    ['code_piece', 'Code pièce', undefined, true],
    ['designation', 'Composant / Pièce'],
    ['categorie', 'Famille pièce'],
    ['stock_actuel', 'Quantité en stock'],
    ['seuil_alerte', 'Seuil alerte', undefined, true],
    ['prix_unitaire', 'Prix achat unitaire (FCFA)'],
    ['valeur_stock', 'Valeur stock', undefined, true],
    ['statut', 'Disponibilité', undefined, true],
    ['observations', 'Réf. technique'],
  ],
  module4: [
    ['code_contact', 'Code fiche', undefined, true],
    ['nom_complet', 'Nom / Boutique /'],
    ['categorie_contact', 'Rôle'],
    ['telephone', 'Téléphone / WhatsApp'],
    ['quartier_specialite', 'Quartier / Spécialité'],
    ['conditions_info', 'Garantie / Conditions'],
    ['statut', 'Statut', undefined, true],
    ['observations', 'Appareils réparés'],
  ],
  module5: [
    ['numero_piece', 'N° pièce caisse', undefined, true],
    ['date_operation', 'Date opération', undefined, true],
    ['type_operation', 'Type opération'],
    ['libelle_operation', 'Motif & ticket'],
    ['mode_paiement', 'Mode paiement', undefined, true],
    ['montant_entree', 'Entrée caisse (FCFA)'],
    ['montant_sortie', 'Sortie / Dépense (FCFA)'],
    ['statut', 'Validation', undefined, true],
    ['observations', 'Réf. ticket / reçu'],
  ],
};

describe('field presentation of the catalogue', () => {
  it.each(Object.keys(SHORT_LABELS))('%s: short labels, widths and half-column flags', (id) => {
    const m = mod(id);
    expect(SHORT_LABELS[id].map((e) => e[0])).toEqual(m.champs.map((f) => f.cle));
    for (const [key, short, width, half] of SHORT_LABELS[id]) {
      const p = presentField(field(id, key));
      expect(p.shortLabel, key).toBe(short);
      if (width !== undefined) expect(p.widthEm, key).toBe(width);
      // Fields the table does not mark H are full width in a narrow window.
      expect(p.halfColumn, key).toBe(half ?? false);
    }
  });

  it('gives hints from the parenthesised part, else by type', () => {
    expect(presentField(field('module2', 'garantie_jours')).hint).toBe('J');
    expect(presentField(field('module1', 'prix_unitaire')).hint).toBe('Chiffres uniquement (espaces auto)');
    expect(presentField(field('module1', 'montant_total')).hint).toBe('Calcul automatique en temps réel');
    expect(presentField(field('module1', 'statut')).hint).toBe('Choisir une option');
    expect(presentField(field('module1', 'observations')).hint).toBe('Notes facultatives');
    expect(presentField(field('module1', 'nom_client')).hint).toBe('Renseigner : client / propriétaire');
    expect(presentField(field('module1', 'nom_client')).tooltip).toBe(
      'Client / Propriétaire — Renseigner : client / propriétaire',
    );
  });

  it('gives placeholders by type and key', () => {
    expect(presentField(field('module1', 'prix_unitaire')).placeholder).toBe('Ex. 25 000');
    expect(presentField(field('module1', 'quantite')).placeholder).toBe('Ex. 1');
    expect(presentField(field('module1', 'observations')).placeholder).toBe('Précisions ou notes (facultatif)');
    expect(presentField(field('module1', 'nom_client')).placeholder).toBe('Saisir client / propriétaire');
    expect(presentField(field('module4', 'telephone'), { dialCode: '+237' }).placeholder).toMatch(/^Ex\. \+237 /);
  });

  it('appends the shop currency to money labels and drops other currency marks', () => {
    expect(presentField(field('module1', 'prix_unitaire'), { currency: 'CDF' }).shortLabel).toBe(
      'Forfait réparation (CDF)',
    );
    const labelled: FieldDefinition = {
      cle: 'montant_avance',
      libelle: 'Avance versée (XAF)',
      type: 'montant',
      obligatoire: false,
      court: true,
    };
    expect(presentField(labelled, { currency: 'FCFA' }).shortLabel).toBe('Avance versée (FCFA)');
    const marked: FieldDefinition = {
      cle: 'part_patron',
      libelle: 'Part patron FCFA',
      type: 'calcule',
      obligatoire: false,
      court: true,
    };
    expect(presentField(marked).isAmount).toBe(true);
    const share: FieldDefinition = {
      cle: 'total_pct',
      libelle: 'Total',
      type: 'calcule',
      obligatoire: false,
      court: true,
    };
    expect(presentField(share).isAmount).toBe(false);
  });
});

describe('label shortening rules', () => {
  it.each([
    ["Numéro d'immatriculation", 'N° immatriculation'],
    ['Numero de la facture', 'N° facture'],
    ["Date d'expiration de l'assurance", 'Fin assurance'],
    ['Date de mise en service', 'Date service'],
    ['Date prévue de livraison', 'Date livraison'],
    ['Montant total payé', 'Total payé'],
    ['Montant restant à verser', 'Reste à verser'],
    ['Montant du loyer', 'Loyer'],
    ['Quantité totale livrée', 'Qté livrée'],
    ['Nombre total de places', 'Nb places'],
    ["Référence d'article", 'Réf. article'],
    ['Montant calculé final', 'Montant final'],
    // "calculé" inside a longer word stays; "calculée" is a word of its own.
    ['Prix incalculé net', 'Prix incalculé net'],
    ['Marge calculée net', 'Marge net'],
    ['Prix (hors taxes, en FCFA) du mois', 'Prix du mois'],
    // Longer than 24: cut at the first comma, then keep leading words within 22.
    ['Adresse postale, ville et pays', 'Adresse postale'],
    // A final link word is dropped from the kept words.
    ['Signature du responsable de la structure', 'Signature'],
    ['Conditions particulières de la garantie', 'Conditions'],
  ])('%s → %s', (label, expected) => {
    expect(shortenLabel(label)).toBe(expected);
  });
});

describe('width estimate', () => {
  it.each([
    ['N° ticket dépôt *', 8.26],
    ['MW@#%', 4.6],
    ['ÉÀ', 1.36],
    ['mw', 1.56],
    ['il.', 0.96],
    ['frtj-/', 2.52],
    ['abc', 1.68],
  ])('%s is %s em', (text, em) => {
    expect(estimateWidthEm(text)).toBe(em);
  });
});

// Rows of the form from 768 px: [key, profile (modere when not given), percentage].
type Cell = [string, number, string?];
const ROWS: Record<string, Cell[][]> = {
  module1: [
    [
      ['numero_ticket', 20],
      ['date_depot', 20],
      ['date_retrait', 20],
      ['nom_client', 40, 'etendu'],
    ],
    [
      ['appareil_modele', 34, 'genereux'],
      ['panne_constatee', 33, 'genereux'],
      ['quantite', 11, 'compact'],
      ['prix_unitaire', 22],
    ],
    [
      ['montant_total', 34],
      ['montant_verse', 33],
      ['reste_a_payer', 33],
    ],
    [
      ['mode_paiement', 50],
      ['statut', 50],
    ],
    [['observations', 100, 'pleine_largeur']],
  ],
  module2: [
    [
      ['code_forfait', 22],
      ['designation', 45, 'etendu'],
      ['categorie', 33, 'genereux'],
    ],
    [
      ['cout_revient', 34],
      ['prix_unitaire', 33],
      ['marge_unitaire', 33],
    ],
    [
      ['garantie_jours', 33, 'compact'],
      ['statut', 67],
    ],
    [['observations', 100, 'pleine_largeur']],
  ],
  module3: [
    [
      ['code_piece', 20],
      ['designation', 40, 'etendu'],
      ['categorie', 30, 'genereux'],
      ['stock_actuel', 10, 'compact'],
    ],
    [
      ['seuil_alerte', 14, 'compact'],
      ['prix_unitaire', 29],
      ['valeur_stock', 29],
      ['statut', 28],
    ],
    [['observations', 100, 'pleine_largeur']],
  ],
  module4: [
    [
      ['code_contact', 22],
      ['nom_complet', 45, 'etendu'],
      ['categorie_contact', 33, 'genereux'],
    ],
    [
      ['telephone', 25],
      ['quartier_specialite', 25],
      ['conditions_info', 25],
      ['statut', 25],
    ],
    [['observations', 100, 'pleine_largeur']],
  ],
  module5: [
    [
      ['numero_piece', 29],
      ['date_operation', 28],
      ['type_operation', 43, 'genereux'],
    ],
    [
      ['libelle_operation', 50, 'etendu'],
      ['mode_paiement', 25],
      ['montant_entree', 25],
    ],
    [
      ['montant_sortie', 50],
      ['statut', 50],
    ],
    [['observations', 100, 'pleine_largeur']],
  ],
};

describe('row packing of the catalogue', () => {
  it.each(Object.keys(ROWS))('%s packs into the reference rows', (id) => {
    const rows = packRows(mod(id).champs);
    expect(rows.map((r) => r.map((f) => [f.key, f.percent, f.profile]))).toEqual(
      ROWS[id].map((r) => r.map(([key, pct, profile]) => [key, pct, profile ?? 'modere'])),
    );
  });

  it.each(Object.keys(ROWS))('%s: every row of the form adds up to 100 %%', (id) => {
    for (const row of packRows(mod(id).champs)) expect(row.reduce((s, f) => s + f.percent, 0)).toBe(100);
  });
});

describe('row percentages', () => {
  it.each([
    [[40], [100]],
    [
      [20, 20, 20, 40],
      [20, 20, 20, 40],
    ],
    [
      [30, 30, 10, 20],
      [34, 33, 11, 22],
    ],
    [
      [10, 20, 20, 20],
      [14, 29, 29, 28],
    ],
    [
      [20, 20, 30],
      [29, 28, 43],
    ],
    [
      [10, 20],
      [33, 67],
    ],
    // A row that the merge pass took over 100 (at most 115).
    [
      [10, 40, 30, 30],
      [10, 36, 27, 27],
    ],
    [
      [40, 40, 20, 10],
      [36, 36, 18, 10],
    ],
  ])('%j → %j', (weights, expected) => {
    expect(rowPercentages(weights)).toEqual(expected);
  });
});

describe('merge pass', () => {
  const f = (key: string, type: FieldDefinition['type'], short = true): FieldDefinition => ({
    cle: key,
    libelle: key,
    type,
    obligatoire: false,
    court: short,
  });
  it('moves a lone light field up when the row above has room', () => {
    // 40 + 30 + 30 closes at 100; a lone 10 then fits the 115 allowance of the merge, a lone 20 does not.
    const light = packRows([
      f('nom_complet', 'texte'),
      f('adresse', 'texte', false),
      f('lieu', 'texte', false),
      f('nb_x', 'texte'),
    ]);
    expect(light.map((r) => r.map((x) => [x.key, x.percent]))).toEqual([
      [
        ['nom_complet', 36],
        ['adresse', 27],
        ['lieu', 27],
        ['nb_x', 10],
      ],
    ]);
    const heavier = packRows([
      f('nom_complet', 'texte'),
      f('adresse', 'texte', false),
      f('lieu', 'texte', false),
      f('date_x', 'date'),
    ]);
    expect(heavier.map((r) => r.map((x) => x.key))).toEqual([
      ['nom_complet', 'adresse'],
      ['lieu', 'date_x'],
    ]);
  });
  it('never merges into a full-width row', () => {
    const rows = packRows([f('observations', 'textarea'), f('date_x', 'date')]);
    expect(rows.map((r) => r.map((x) => x.key))).toEqual([['observations'], ['date_x']]);
  });
});

describe('width profiles', () => {
  const f = (key: string, type: FieldDefinition['type'], extra: Partial<FieldDefinition> = {}): FieldDefinition => ({
    cle: key,
    libelle: extra.libelle ?? key,
    type,
    obligatoire: false,
    court: false,
    ...extra,
  });
  it.each([
    [f('remarque_client', 'texte'), 'pleine_largeur'],
    [f('nb_pieces', 'texte'), 'compact'],
    [f('x', 'texte', { libelle: 'Âge du client' }), 'genereux'],
    [f('x', 'texte', { libelle: 'Age du client' }), 'compact'],
    [f('kilometrage', 'entier'), 'modere'],
    [f('annee', 'entier'), 'genereux'],
    [f('ref_lot', 'texte'), 'modere'],
    [f('reference', 'texte'), 'modere'],
    [f('referent', 'texte'), 'modere'],
    [f('fournisseur', 'select', { options: ['a'] }), 'genereux'],
    [f('mode_x', 'select', { options: ['a'] }), 'modere'],
    [f('nom_client', 'texte'), 'etendu'],
    [f('adresse_livraison', 'texte'), 'genereux'],
    [f('ville', 'texte'), 'modere'],
    [f('divers', 'texte', { court: true }), 'modere'],
    [f('divers', 'texte'), 'genereux'],
  ])('%o → %s', (def, profile) => {
    expect(widthProfile(def)).toBe(profile);
  });
});

describe('narrow windows', () => {
  const HALVED: Record<string, string[][]> = {
    module1: [
      ['numero_ticket', 'date_depot'],
      ['mode_paiement', 'statut'],
    ],
    module2: [['garantie_jours', 'statut']],
    module3: [['valeur_stock', 'statut']],
    module4: [],
    module5: [['numero_piece', 'date_operation']],
  };
  it.each(MODULES.map((m) => m.id))('%s pairs only the reference halves', (id) => {
    const rows = pairNarrow(mod(id).champs.map((f) => presentField(f)));
    expect(rows.filter((r) => r.length === 2).map((r) => r.map((p) => p.key))).toEqual(HALVED[id]);
    expect(rows.flat().map((p) => p.key)).toEqual(mod(id).champs.map((f) => f.cle));
  });

  it('a waiting half field at the end, or before a full one, stays alone', () => {
    const p = (key: string, half: boolean) => ({ ...presentField(field('module1', 'statut')), key, halfColumn: half });
    expect(pairNarrow([p('a', true), p('b', false), p('c', true)]).map((r) => r.map((x) => x.key))).toEqual([
      ['a'],
      ['b'],
      ['c'],
    ]);
  });

  it.each([
    [320, 'etroit'],
    [639, 'etroit'],
    [640, 'moyen'],
    [767, 'moyen'],
    [768, 'large'],
    [1440, 'large'],
  ])('a %i px window uses the %s regime', (w, regime) => {
    expect(formRegime(w)).toBe(regime);
  });

  it('lays out one field per row between 640 and 767 px, and halves below', () => {
    const m1 = mod('module1').champs;
    expect(layoutForm(m1, 'moyen').every((r) => r.fields.length === 1 && r.fields[0].percent === 100)).toBe(true);
    expect(layoutForm(m1, 'etroit')[0].fields.map((c) => c.percent)).toEqual([50, 50]);
    expect(layoutForm(m1, 'large')[1].fields.find((c) => c.key === 'quantite')?.compact).toBe(true);
  });
});

/**
 * The five registers of the shop, as data. Their order (module1 … module5) is
 * the order of every screen, loop and file that walks the modules.
 */
import type { FieldDefinition, ModuleDefinition, RecordValues } from './catalogueTypes';
import { kpiReading as K, valueOrZero as v } from './readings';

const sum = (records: readonly RecordValues[], term: (r: RecordValues) => number): number =>
  records.reduce((total, r) => total + term(r), 0);

const count = (records: readonly RecordValues[], keep: (r: RecordValues) => boolean): number =>
  records.filter(keep).length;

const statusIn =
  (...values: string[]) =>
  (r: RecordValues): boolean =>
    values.includes(r.statut as string);

const statusNot =
  (value: string) =>
  (r: RecordValues): boolean =>
    r.statut !== value;

/** Payment means shared by the tickets and the cash book. */
export const PAYMENT_MODES: readonly string[] = [
  'Espèces',
  'MTN Mobile Money',
  'Airtel Money',
  'Orange Money',
  'Wave',
  'Virement bancaire',
];

function field(
  key: string,
  label: string,
  type: FieldDefinition['type'],
  required: boolean,
  short: boolean,
  extra: Partial<Pick<FieldDefinition, 'options' | 'auto' | 'calcule'>> = {},
): FieldDefinition {
  return { cle: key, libelle: label, type, obligatoire: required, court: short, ...extra };
}

const code = (prefix: string) => ({ auto: { regle: 'code', prefixe: prefix } as const });
const today = { auto: { regle: 'aujourdhui' } as const };

/** montant_total of a repair ticket: max(0, quantity × flat rate). */
const totalTicket = (r: RecordValues): number => Math.max(0, v(r.quantite) * v(r.prix_unitaire));

const module1: ModuleDefinition = {
  id: 'module1',
  nom: 'Fiches dépannages, tickets dépôt appareils et factures',
  nomCourt: 'Dépannages & Tickets',
  icone: 'document',
  table: 'fiches_reparations',
  objetCentral: 'Fiche dépannage',
  champs: [
    field('numero_ticket', 'N° ticket dépôt', 'texte', true, true, code('TLX-TK-')),
    field('date_depot', 'Date dépôt', 'date', true, true, today),
    field('date_retrait', 'Date retrait prévue', 'date', true, true, today),
    field('nom_client', 'Client / Propriétaire', 'texte', true, false),
    field('appareil_modele', 'Appareil & Marque', 'select', true, true, {
      options: [
        'Téléviseur LED / Smart TV',
        'Réfrigérateur / Congélateur',
        'Ventilateur sur pied / Mural',
        'Plaque chauffante / Cuisinière',
        'Fer à repasser / Micro-ondes / Mixeur',
        'Décodeur, Ampli, Onduleur & Gadget',
      ],
    }),
    field('panne_constatee', 'Panne diagnostiquée', 'select', true, true, {
      options: [
        'Carte alimentation / Court-circuit',
        'Compresseur, gaz réfrigérant ou thermostat',
        'Rétroéclairage LED / Écran / Son',
        'Moteur, condensateur ou résistance chauffante',
        "Connecteur, bouton ou câble d'alimentation",
      ],
    }),
    field('quantite', 'Nb interventions', 'entier', true, true),
    field('prix_unitaire', 'Forfait réparation', 'montant', true, true),
    field('montant_total', 'Total facture', 'calcule', false, true, { calcule: totalTicket }),
    field('montant_verse', 'Avance reçue', 'montant', true, true),
    field('reste_a_payer', 'Solde au retrait', 'calcule', false, true, {
      calcule: (r) => Math.max(0, totalTicket(r) - v(r.montant_verse)),
    }),
    field('mode_paiement', 'Paiement', 'select', true, true, { options: PAYMENT_MODES }),
    field('statut', 'État atelier', 'statut', true, true, {
      options: [
        'Déposé / En diagnostic',
        'Devis validé / En réparation',
        'Testé & Prêt au retrait',
        'Retiré, Garanti & Soldé',
      ],
    }),
    field('observations', 'N° série, accessoires remis & garantie', 'textarea', false, false),
  ],
  colonnes: ['numero_ticket', 'date_depot', 'nom_client', 'appareil_modele', 'montant_total', 'reste_a_payer'],
  triDefaut: { colonne: 'date_depot', sens: 'desc' },
  indicateurs: [
    {
      libelle: "Chiffre d'affaires atelier",
      estMontant: true,
      formule: (rs) => sum(rs.filter(statusNot('Annulée')), (r) => K(r.montant_total)),
    },
    {
      libelle: 'Solde à recouvrer au retrait',
      estMontant: true,
      formule: (rs) => sum(rs.filter(statusNot('Annulée')), (r) => K(r.reste_a_payer)),
    },
    {
      libelle: 'Appareils prêts / en atelier',
      estMontant: false,
      formule: (rs) => count(rs, statusNot('Retiré, Garanti & Soldé')),
    },
    { libelle: 'Total fiches dépannages', estMontant: false, formule: (rs) => rs.length },
  ],
  documents: [{ nom: 'Ticket de dépôt officiel et facture de réparation électro A4' }],
  exemples: [
    {
      numero_ticket: 'TLX-TK-001',
      date_depot: '26/11/2026',
      date_retrait: '30/11/2026',
      nom_client: 'M. Alphonse Mabiala (Téléviseur 43 pouces)',
      appareil_modele: 'Téléviseur LED / Smart TV',
      panne_constatee: 'Rétroéclairage LED / Écran / Son',
      quantite: 1,
      prix_unitaire: 45000,
      montant_verse: 20000,
      mode_paiement: 'MTN Mobile Money',
      statut: 'Testé & Prêt au retrait',
      observations:
        'Smart TV 43 pouces sans image avec son présent : 3 barres LED neuves posées + test chauffe 4 h OK, garantie 30 jours.',
    },
    {
      numero_ticket: 'TLX-TK-002',
      date_depot: '27/11/2026',
      date_retrait: '01/12/2026',
      nom_client: 'Mme Clarisse Okemba (Congélateur boutique)',
      appareil_modele: 'Réfrigérateur / Congélateur',
      panne_constatee: 'Compresseur, gaz réfrigérant ou thermostat',
      quantite: 1,
      prix_unitaire: 55000,
      montant_verse: 30000,
      mode_paiement: 'Espèces',
      statut: 'Devis validé / En réparation',
      observations:
        "Fuite condenseur soudée à l'argent, filtre déshydrateur neuf + recharge gaz R600a et relais démarrage.",
    },
    {
      numero_ticket: 'TLX-TK-003',
      date_depot: '25/11/2026',
      date_retrait: '28/11/2026',
      nom_client: 'M. Rodrigue Ngoma (2 appareils maison)',
      appareil_modele: 'Ventilateur sur pied / Mural',
      panne_constatee: 'Moteur, condensateur ou résistance chauffante',
      quantite: 2,
      prix_unitaire: 9000,
      montant_verse: 18000,
      mode_paiement: 'Espèces',
      statut: 'Retiré, Garanti & Soldé',
      observations:
        'Remplacement condensateurs 2 µF + graissage bagues bronze sur 2 ventilateurs sur pied ; retirés et soldés.',
    },
  ],
};

const module2: ModuleDefinition = {
  id: 'module2',
  nom: 'Barèmes tarifs diagnostic, réparations et marges atelier',
  nomCourt: 'Barèmes & Marges',
  icone: 'inventaire',
  table: 'baremes_electro',
  objetCentral: 'Forfait réparation',
  champs: [
    field('code_forfait', 'Code tarif', 'texte', true, true, code('BAR-TLX-')),
    field('designation', 'Réparation / Dépannage type', 'texte', true, false),
    field('categorie', 'Catégorie appareil', 'select', true, true, {
      options: [
        'Téléviseurs LED, LCD & Smart TV',
        'Froid : Réfrigérateurs & Congélateurs',
        'Ventilateurs & Petit électroménager',
        'Cuisson : Plaques chauffantes & Micro-ondes',
        'Audio, Décodeurs, Onduleurs & Gadgets',
      ],
    }),
    field('cout_revient', 'Coût composants & gaz', 'montant', true, true),
    field('prix_unitaire', 'Tarif client TTC', 'montant', true, true),
    field('marge_unitaire', 'Marge nette atelier', 'calcule', false, true, {
      calcule: (r) => Math.max(0, v(r.prix_unitaire) - v(r.cout_revient)),
    }),
    field('garantie_jours', 'Garantie atelier (j)', 'entier', true, true),
    field('statut', 'Statut tarif', 'statut', true, true, {
      options: ['Tarif courant', 'Actif', 'Sur devis / Carte mère', 'Archivé'],
    }),
    field('observations', 'Pièces incluses & tests de contrôle', 'textarea', false, false),
  ],
  colonnes: ['code_forfait', 'designation', 'categorie', 'cout_revient', 'prix_unitaire', 'marge_unitaire'],
  triDefaut: { colonne: 'code_forfait', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Marge nette cumulée',
      estMontant: true,
      // Recomputed from price and cost, not read from the stored margin.
      formule: (rs) => sum(rs.filter(statusNot('Archivé')), (r) => Math.max(0, K(r.prix_unitaire) - K(r.cout_revient))),
    },
    {
      libelle: 'Coût pièces & gaz cumulé',
      estMontant: true,
      formule: (rs) => sum(rs.filter(statusNot('Archivé')), (r) => K(r.cout_revient)),
    },
    {
      libelle: 'Tarifs courants actifs',
      estMontant: false,
      formule: (rs) => count(rs, statusIn('Tarif courant', 'Actif')),
    },
    { libelle: 'Total barèmes atelier', estMontant: false, formule: (rs) => rs.length },
  ],
  documents: [{ nom: 'Grille officielle des tarifs de réparation électroménager et électronique A4' }],
  exemples: [
    {
      code_forfait: 'BAR-TLX-001',
      designation: 'Remplacement Kit Complet Barres Rétroéclairage LED TV 32 à 43 pouces',
      categorie: 'Téléviseurs LED, LCD & Smart TV',
      cout_revient: 16000,
      prix_unitaire: 45000,
      garantie_jours: 30,
      statut: 'Tarif courant',
      observations:
        'Comprend démontage dalle sécurisé, kit LED neuf complet et réduction courant backlight pour longue durée.',
    },
    {
      code_forfait: 'BAR-TLX-002',
      designation: 'Recharge Gaz R600a / R134a + Filtre Déshydrateur & Contrôle Fuites Frigo',
      categorie: 'Froid : Réfrigérateurs & Congélateurs',
      cout_revient: 21000,
      prix_unitaire: 55000,
      garantie_jours: 45,
      statut: 'Tarif courant',
      observations: 'Tirage au vide pompe 30 min, brasure propre et contrôle température stabilisée à -18 °C.',
    },
    {
      code_forfait: 'BAR-TLX-003',
      designation: 'Remplacement Résistance Plaque Chauffante 2000 W + Thermostat',
      categorie: 'Cuisson : Plaques chauffantes & Micro-ondes',
      cout_revient: 8500,
      prix_unitaire: 20000,
      garantie_jours: 30,
      statut: 'Actif',
      observations: 'Cosses haute température céramique et contrôle isolement terre au multimètre.',
    },
  ],
};

const module3: ModuleDefinition = {
  id: 'module3',
  nom: 'Stocks pièces détachées, composants, gaz et condensateurs',
  nomCourt: 'Stocks Pièces',
  icone: 'inventaire',
  table: 'stocks_composants',
  objetCentral: 'Composant / Pièce',
  champs: [
    field('code_piece', 'Code pièce', 'texte', true, true, code('PCS-TLX-')),
    field('designation', 'Composant / Pièce détachée', 'texte', true, false),
    field('categorie', 'Famille pièce', 'select', true, true, {
      options: [
        'Barres LED, Cartes TV & Alimentations',
        'Gaz R600a/R134a, Relais & Thermostats froid',
        'Condensateurs, Fusibles, Diodes & MOSFET',
        'Résistances plaques, Moteurs & Interrupteurs',
        'Étain soudure, Flux, Câbles & Outillage',
      ],
    }),
    field('stock_actuel', 'Quantité en stock', 'entier', true, true),
    field('seuil_alerte', 'Seuil alerte', 'entier', true, true),
    field('prix_unitaire', 'Prix achat unitaire', 'montant', true, true),
    field('valeur_stock', 'Valeur stock', 'calcule', false, true, {
      calcule: (r) => Math.max(0, v(r.stock_actuel) * v(r.prix_unitaire)),
    }),
    field('statut', 'Disponibilité', 'statut', true, true, {
      options: ['Disponible', 'Stock bas à racheter', 'Rupture', 'Réservé appareil'],
    }),
    field('observations', 'Référence technique, tiroir & fournisseur', 'textarea', false, false),
  ],
  colonnes: ['code_piece', 'designation', 'categorie', 'stock_actuel', 'prix_unitaire', 'valeur_stock'],
  triDefaut: { colonne: 'designation', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Valeur totale du stock',
      estMontant: true,
      formule: (rs) => sum(rs, (r) => Math.max(0, K(r.stock_actuel) * K(r.prix_unitaire))),
    },
    {
      // Only a count: nothing changes a status when the stock falls under the threshold.
      libelle: 'Pièces sous seuil / rupture',
      estMontant: false,
      formule: (rs) => count(rs, (r) => K(r.stock_actuel) <= K(r.seuil_alerte) || r.statut === 'Rupture'),
    },
    {
      libelle: 'Pièces disponibles',
      estMontant: false,
      formule: (rs) => count(rs, statusIn('Disponible')),
    },
    { libelle: 'Total références stock', estMontant: false, formule: (rs) => rs.length },
  ],
  documents: [{ nom: 'Inventaire officiel des pièces détachées et composants électroniques A4' }],
  exemples: [
    {
      code_piece: 'PCS-TLX-001',
      designation: 'Kits Barres Rétroéclairage LED Universelles 3V/6V (TV 32-43 pouces)',
      categorie: 'Barres LED, Cartes TV & Alimentations',
      stock_actuel: 10,
      seuil_alerte: 4,
      prix_unitaire: 14500,
      statut: 'Disponible',
      observations: 'Tiroir A2 : compatibles Samsung, Hisense, LG et Nasco ; testées au testeur LED avant pose.',
    },
    {
      code_piece: 'PCS-TLX-002',
      designation: 'Bonbonnes Gaz Réfrigérant R600a & R134a (420 g / 1 kg)',
      categorie: 'Gaz R600a/R134a, Relais & Thermostats froid',
      stock_actuel: 2,
      seuil_alerte: 4,
      prix_unitaire: 11500,
      statut: 'Stock bas à racheter',
      observations: 'Racheter 5 bonbonnes R600a + 10 filtres déshydrateurs cuivre chez Froid Pièces Centrale.',
    },
    {
      code_piece: 'PCS-TLX-003',
      designation: 'Condensateurs Moteur Ventilateur 1,5 µF à 3 µF (450 V AC)',
      categorie: 'Condensateurs, Fusibles, Diodes & MOSFET',
      stock_actuel: 24,
      seuil_alerte: 8,
      prix_unitaire: 1200,
      statut: 'Disponible',
      observations: 'Forte rotation en saison chaude ; tiroir B1 bien identifié par capacité.',
    },
  ],
};

const module4: ModuleDefinition = {
  id: 'module4',
  nom: 'Carnet clients, appareils enregistrés et vendeurs pièces',
  nomCourt: 'Clients & Appareils',
  icone: 'document',
  table: 'clients_fournisseurs',
  objetCentral: 'Client / Fournisseur',
  champs: [
    field('code_contact', 'Code fiche', 'texte', true, true, code('CLI-TLX-')),
    field('nom_complet', 'Nom / Boutique / Magasin', 'texte', true, false),
    field('categorie_contact', 'Rôle', 'select', true, true, {
      options: [
        'Client particulier / Foyer',
        'Maquis, Restaurant ou Boutique (Frigos/TV)',
        'Apprenti technicien électro',
        'Magasin pièces électroniques & froid',
        'Récupération appareils & cartes mères',
      ],
    }),
    field('telephone', 'Téléphone / WhatsApp', 'texte', true, true),
    field('quartier_specialite', 'Quartier / Spécialité', 'texte', true, true),
    field('conditions_info', 'Garantie / Conditions', 'texte', false, true),
    field('statut', 'Statut', 'statut', true, true, {
      options: ['Client fidèle', 'Client professionnel', 'Apprenti actif', 'Fournisseur vérifié'],
    }),
    field('observations', 'Appareils réparés, garanties & historique', 'textarea', false, false),
  ],
  colonnes: ['code_contact', 'nom_complet', 'categorie_contact', 'telephone', 'quartier_specialite', 'statut'],
  triDefaut: { colonne: 'nom_complet', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Clients fidèles & pros',
      estMontant: false,
      formule: (rs) => count(rs, statusIn('Client fidèle', 'Client professionnel')),
    },
    {
      libelle: 'Fournisseurs & apprentis',
      estMontant: false,
      formule: (rs) => count(rs, statusIn('Fournisseur vérifié', 'Apprenti actif')),
    },
    { libelle: 'Total carnet contacts', estMontant: false, formule: (rs) => rs.length },
  ],
  documents: [{ nom: 'Carnet officiel des clients, apprentis et fournisseurs pièces électro A4' }],
  exemples: [
    {
      code_contact: 'CLI-TLX-001',
      nom_complet: 'Alphonse Mabiala (Foyer Ouenzé)',
      categorie_contact: 'Client particulier / Foyer',
      telephone: '+242 06 612 34 56',
      quartier_specialite: 'Ouenzé — Rue Mbaka',
      conditions_info: 'Garantie 30 jours sur pièces posées',
      statut: 'Client fidèle',
      observations: 'Client régulier : TV 43 pouces réparée + a recommandé deux voisins pour leurs ventilateurs.',
    },
    {
      code_contact: 'CLI-TLX-002',
      nom_complet: 'Maquis & Dépôt Boissons La Joie (4 Congélateurs)',
      categorie_contact: 'Maquis, Restaurant ou Boutique (Frigos/TV)',
      telephone: '+242 05 548 21 90',
      quartier_specialite: 'Poto-Poto — Entretien froid & TV salle',
      conditions_info: 'Intervention prioritaire sous 24 h',
      statut: 'Client professionnel',
      observations: "Confie l'entretien préventif de ses 4 congélateurs vitrines et de 2 téléviseurs grand écran.",
    },
    {
      code_contact: 'CLI-TLX-003',
      nom_complet: 'Comptoir Électronique & Froid Pièces (Grossiste)',
      categorie_contact: 'Magasin pièces électroniques & froid',
      telephone: '+242 04 431 77 05',
      quartier_specialite: 'Barres LED, cartes alim, gaz R600a & composants',
      conditions_info: 'Tarif réparateur pro dès 3 pièces',
      statut: 'Fournisseur vérifié',
      observations: 'Composants originaux fiables ; reprise possible sur carte neuve défectueuse au test.',
    },
  ],
};

const module5: ModuleDefinition = {
  id: 'module5',
  nom: 'Caisse boutique, achats pièces, loyer et bénéfice',
  nomCourt: 'Caisse & Résultat',
  icone: 'banque',
  table: 'caisse_electro',
  objetCentral: 'Opération caisse',
  champs: [
    field('numero_piece', 'N° pièce caisse', 'texte', true, true, code('CAI-TLX-')),
    field('date_operation', 'Date opération', 'date', true, true, today),
    field('type_operation', 'Type opération', 'select', true, true, {
      options: [
        'Avance / Solde réparation électroménager',
        'Frais diagnostic & petit dépannage rapide',
        'Achat composants électroniques, LED & cartes',
        'Achat gaz froid, compresseurs & thermostats',
        'Loyer boutique, électricité & outillage',
        'Primes apprenti & transport pièces',
      ],
    }),
    field('libelle_operation', 'Motif & ticket', 'texte', true, false),
    field('mode_paiement', 'Mode paiement', 'select', true, true, { options: PAYMENT_MODES }),
    field('montant_entree', 'Entrée caisse', 'montant', true, true),
    field('montant_sortie', 'Sortie / Dépense', 'montant', true, true),
    field('statut', 'Validation', 'statut', true, true, {
      options: ['Validé', 'À pointer', 'Justificatif en attente'],
    }),
    field('observations', 'Référence ticket / reçu', 'textarea', false, false),
  ],
  colonnes: [
    'numero_piece',
    'date_operation',
    'type_operation',
    'libelle_operation',
    'montant_entree',
    'montant_sortie',
  ],
  triDefaut: { colonne: 'date_operation', sens: 'desc' },
  indicateurs: [
    {
      libelle: 'Total encaissements',
      estMontant: true,
      formule: (rs) => sum(rs, (r) => K(r.montant_entree)),
    },
    {
      libelle: 'Achats pièces & frais',
      estMontant: true,
      formule: (rs) => sum(rs, (r) => K(r.montant_sortie)),
    },
    {
      libelle: 'Bénéfice net caisse',
      estMontant: true,
      formule: (rs) => sum(rs, (r) => K(r.montant_entree) - K(r.montant_sortie)),
    },
    {
      libelle: 'Opérations validées',
      estMontant: false,
      formule: (rs) => count(rs, statusIn('Validé')),
    },
  ],
  documents: [{ nom: 'Journal de caisse atelier électro, achats pièces et bénéfice net A4' }],
  exemples: [
    {
      numero_piece: 'CAI-TLX-301',
      date_operation: '29/11/2026',
      type_operation: 'Avance / Solde réparation électroménager',
      libelle_operation:
        'Avance congélateur Mme Okemba (TLX-TK-002) + solde 2 ventilateurs M. Ngoma (TLX-TK-003) + avance TV 43 pouces (TLX-TK-001)',
      mode_paiement: 'Espèces',
      montant_entree: 68000,
      montant_sortie: 0,
      statut: 'Validé',
      observations: 'Encaissements rattachés aux tickets TLX-TK-001, TLX-TK-002 et TLX-TK-003.',
    },
    {
      numero_piece: 'CAI-TLX-302',
      date_operation: '29/11/2026',
      type_operation: 'Achat composants électroniques, LED & cartes',
      libelle_operation: 'Achat 2 kits barres LED 43 pouces + 10 condensateurs + bobine étain',
      mode_paiement: 'MTN Mobile Money',
      montant_entree: 0,
      montant_sortie: 34500,
      statut: 'Validé',
      observations: 'Facture Comptoir Électronique & Froid Pièces archivée en boutique.',
    },
    {
      numero_piece: 'CAI-TLX-303',
      date_operation: '28/11/2026',
      type_operation: 'Loyer boutique, électricité & outillage',
      libelle_operation: 'Recharge compteur électricité banc de test + pointes fer à souder',
      mode_paiement: 'Espèces',
      montant_entree: 0,
      montant_sortie: 16500,
      statut: 'Validé',
      observations: "Alimentation régulée de l'atelier et station air chaud vérifiées.",
    },
  ],
};

/** The catalogue: the five modules in their fixed order. */
export const MODULES: readonly ModuleDefinition[] = [module1, module2, module3, module4, module5];

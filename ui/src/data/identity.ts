// Product identity constants, printed by several screens and documents.

export const NOM_PRODUIT = 'KOVARI Trelix';
/** The first thing the window shows, until the start sequence has chosen a face. */
export const TEXTE_CHARGEMENT = `Chargement de ${NOM_PRODUIT}...`;
export const PHRASE_OBJET =
  'Pilotez hors ligne votre boutique de réparation électroménager et électronique (TV, réfrigérateurs, ventilateurs, plaques chauffantes) : tickets dépôt, barèmes, stocks pièces, clients et caisse.';
export const VERSION_PUBLIQUE = '1.0.1';
export const CODE_COURT = 'TLX';
export const CODE_COURT_MINUSCULE = 'tlx';
export const MOT_EDITEUR = 'KOVARI';
export const SLOGAN_EDITEUR = 'Les applications qui font avancer les entrepreneurs.';
export const TITRE_MANAGER = 'Le Manager';

// The maker's contact and signing manager, printed on the about screen, the help
// and the training titles. The telephone number is of an unassigned block ("00"
// starts no line of the Congo's plan), so it can reach no one; the address sits
// under the reserved ".example" domain.
/** The maker's WhatsApp support line, international form. */
export const TELEPHONE_SUPPORT = '+242 00 000 00 00';
export const ADRESSE_WEB_EDITEUR = 'https://kovari.example';
export const NOM_MANAGER = 'Direction KOVARI';

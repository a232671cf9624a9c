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
/** The maker's WhatsApp support line, international form. */
export const TELEPHONE_SUPPORT = '+242 06 000 00 00';
export const ADRESSE_WEB_EDITEUR = 'https://kovari.example';

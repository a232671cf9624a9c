// Product identity constants, printed by several screens and documents.

export const PRODUCT_NAME = 'KOVARI Trelix';
/** The first thing the window shows, until the start sequence has chosen a face. */
export const LOADING_TEXT = `Chargement de ${PRODUCT_NAME}...`;
export const PURPOSE_SENTENCE =
  'Pilotez hors ligne votre boutique de réparation électroménager et électronique (TV, réfrigérateurs, ventilateurs, plaques chauffantes) : tickets dépôt, barèmes, stocks pièces, clients et caisse.';
export const PUBLIC_VERSION = '1.0.1';
export const SHORT_CODE = 'TLX';
export const SHORT_CODE_LOWER = 'tlx';
export const MAKER_WORD = 'KOVARI';
export const MAKER_SLOGAN = 'Les applications qui font avancer les entrepreneurs.';
export const MANAGER_TITLE = 'Le Manager';

// The maker's contact and signing manager, printed on the about screen, the help
// and the training titles. The telephone number is of an unassigned block ("00"
// starts no line of the Congo's plan), so it can reach no one; the address sits
// under the reserved ".example" domain.
/** The maker's WhatsApp support line, international form. */
export const SUPPORT_PHONE = '+242 00 000 00 00';
export const MAKER_WEB_ADDRESS = 'https://kovari.example';
export const MANAGER_NAME = 'Direction KOVARI';

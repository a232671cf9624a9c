// The inactivity rules of a collaborator's device: 5 minutes without a touch or
// a key, or 5 minutes hidden, close the session.
export const DELAI_INACTIVITE_COLLABORATEUR_MS = 300_000;
export const MSG_INACTIVITE = "Session Wi-Fi expirée après 5 minutes d'inactivité.";
export const MSG_ARRIERE_PLAN = "Session Wi-Fi fermée après 5 minutes d'inactivité.";

const ecoule = (depuis: number | null, maintenant: number) =>
  depuis !== null && maintenant - depuis >= DELAI_INACTIVITE_COLLABORATEUR_MS;

/** The checks the shell's session watch runs on a collaborator's device. */
export const controlesCollaborateur = {
  inactivite: (derniereActivite: number, maintenant: number): string | null =>
    ecoule(derniereActivite, maintenant) ? MSG_INACTIVITE : null,
  retour: (cacheDepuis: number | null, maintenant: number): string | null =>
    ecoule(cacheDepuis, maintenant) ? MSG_ARRIERE_PLAN : null,
};

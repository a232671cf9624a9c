// The inactivity rules of a collaborator's device: 5 minutes without a touch or
// a key, or 5 minutes hidden, close the session.
export const COLLABORATOR_IDLE_MS = 300_000;
export const IDLE_MESSAGE = "Session Wi-Fi expirée après 5 minutes d'inactivité.";
export const BACKGROUND_MESSAGE = "Session Wi-Fi fermée après 5 minutes d'inactivité.";

const elapsed = (since: number | null, now: number) => since !== null && now - since >= COLLABORATOR_IDLE_MS;

/** The checks the shell's session watch runs on a collaborator's device. */
export const collaboratorControls = {
  inactivite: (lastActivity: number, now: number): string | null => (elapsed(lastActivity, now) ? IDLE_MESSAGE : null),
  retour: (cacheSince: number | null, now: number): string | null =>
    elapsed(cacheSince, now) ? BACKGROUND_MESSAGE : null,
};

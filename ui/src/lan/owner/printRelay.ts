// Phones print counter tickets on the owner's printer: the LAN server keeps each
// job until this window takes it, prints it on the printer chosen in the
// settings, and says how it ended; the phone's request is waiting for that answer.
import { readProfile } from '../../data/profile';
import { ticketSettings } from '../../data/ticketSettings';
import { invoke } from '../../host/bridge';

interface TravailDistant {
  id: string;
  contenuBase64: string;
  utilisateur: string;
}

export const AVIS_SANS_IMPRIMANTE_PC =
  "Aucune imprimante thermique n'est choisie sur le PC du propriétaire (Paramètres).";

function lireTravaux(texte: string): TravailDistant[] {
  const v: unknown = JSON.parse(texte);
  if (!Array.isArray(v)) return [];
  return (v as unknown[]).filter((t): t is TravailDistant => {
    const travail = t as Partial<Record<keyof TravailDistant, unknown>> | null;
    return typeof travail?.id === 'string' && typeof travail?.contenuBase64 === 'string';
  });
}

/** Prints the waiting jobs, one at a time, and reports each; gives how many were taken. */
export async function relayerImpressions(lire: () => Promise<string> = lireProfilImprimante): Promise<number> {
  const travaux = lireTravaux(await invoke('tirer_impressions_wifi', {}));
  if (travaux.length === 0) return 0;
  const imprimante = await lire();
  for (const t of travaux) {
    let imprime = false;
    let message = AVIS_SANS_IMPRIMANTE_PC;
    if (imprimante) {
      try {
        message = await invoke('imprimer_ticket_brut', { imprimante, contenuBase64: t.contenuBase64 });
        imprime = true;
      } catch (e) {
        message = e instanceof Error ? e.message : String(e);
      }
    }
    await invoke('resultat_impression_wifi', { id: t.id, imprime, message });
  }
  return travaux.length;
}

async function lireProfilImprimante(): Promise<string> {
  return ticketSettings(await readProfile()).imprimante;
}

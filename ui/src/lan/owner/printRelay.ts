// Phones print counter tickets on the owner's printer: the LAN server keeps each
// job until this window takes it, prints it on the printer chosen in the
// settings, and says how it ended; the phone's request is waiting for that answer.
import { readProfile } from '../../data/profile';
import { ticketSettings } from '../../data/ticketSettings';
import { invoke } from '../../host/bridge';

interface RemoteJob {
  id: string;
  contenuBase64: string;
  utilisateur: string;
}

export const NO_PC_PRINTER_NOTICE = "Aucune imprimante thermique n'est choisie sur le PC du propriétaire (Paramètres).";

function readJobs(text: string): RemoteJob[] {
  const v: unknown = JSON.parse(text);
  if (!Array.isArray(v)) return [];
  return (v as unknown[]).filter((t): t is RemoteJob => {
    const job = t as Partial<Record<keyof RemoteJob, unknown>> | null;
    return typeof job?.id === 'string' && typeof job?.contenuBase64 === 'string';
  });
}

/** Prints the waiting jobs, one at a time, and reports each; gives how many were taken. */
export async function relayPrints(read: () => Promise<string> = readPrinterProfile): Promise<number> {
  const jobs = readJobs(await invoke('tirer_impressions_wifi', {}));
  if (jobs.length === 0) return 0;
  const printer = await read();
  for (const t of jobs) {
    let printed = false;
    let message = NO_PC_PRINTER_NOTICE;
    if (printer) {
      try {
        message = await invoke('imprimer_ticket_brut', { imprimante: printer, contenuBase64: t.contenuBase64 });
        printed = true;
      } catch (e) {
        message = e instanceof Error ? e.message : String(e);
      }
    }
    await invoke('resultat_impression_wifi', { id: t.id, imprime: printed, message });
  }
  return jobs.length;
}

async function readPrinterProfile(): Promise<string> {
  return ticketSettings(await readProfile()).imprimante;
}

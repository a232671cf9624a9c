// A collaborator's phone prints a counter ticket on the owner's printer: the
// job goes to the owner's LAN server, which answers once the owner's window has
// printed it (or could not).
import { bytesToBase64 } from '../../host/saveFile';
import { lireJeton, type Transport } from './client';
import { requeteJson } from './http';

export const AVIS_PC_INJOIGNABLE =
  'Le PC du propriétaire ne répond pas : rien ne dit que le ticket a été imprimé, regardez l’imprimante avant de relancer.';

/** The notice to show: the printer's confirmation, or why it did not print. */
export async function imprimerSurPcProprietaire(
  octets: Uint8Array,
  transport: Transport = requeteJson,
  jeton = lireJeton(),
): Promise<string> {
  const r = await transport('/api/wifi/imprimer', { jeton, corps: { contenuBase64: bytesToBase64(octets) } });
  if (!r) return AVIS_PC_INJOIGNABLE;
  const corps = (r.corps ?? {}) as { ok?: unknown; imprime?: unknown; message?: unknown; erreur?: unknown };
  if (r.status === 200 && corps.ok === true && corps.imprime === true)
    return typeof corps.message === 'string' ? corps.message : 'Ticket imprimé.';
  return typeof corps.erreur === 'string'
    ? `Ticket non imprimé : ${corps.erreur}`
    : `Ticket non imprimé (erreur ${r.status}).`;
}

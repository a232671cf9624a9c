// A collaborator's phone prints a counter ticket on the owner's printer: the
// job goes to the owner's LAN server, which answers once the owner's window has
// printed it (or could not).
import { bytesToBase64 } from '../../host/saveFile';
import { readToken, type Transport } from './client';
import { jsonRequest } from './http';

export const PC_UNREACHABLE_NOTICE =
  'Le PC du propriétaire ne répond pas : rien ne dit que le ticket a été imprimé, regardez l’imprimante avant de relancer.';

/** The notice to show: the printer's confirmation, or why it did not print. */
export async function printOnOwnerPc(
  bytes: Uint8Array,
  transport: Transport = jsonRequest,
  token = readToken(),
): Promise<string> {
  const r = await transport('/api/wifi/imprimer', { jeton: token, corps: { contenuBase64: bytesToBase64(bytes) } });
  if (!r) return PC_UNREACHABLE_NOTICE;
  const body = (r.corps ?? {}) as { ok?: unknown; imprime?: unknown; message?: unknown; erreur?: unknown };
  if (r.status === 200 && body.ok === true && body.imprime === true)
    return typeof body.message === 'string' ? body.message : 'Ticket imprimé.';
  return typeof body.erreur === 'string'
    ? `Ticket non imprimé : ${body.erreur}`
    : `Ticket non imprimé (erreur ${r.status}).`;
}

// The one door to the desktop host. The host window exposes a script message
// handler named "kovari" that answers each message with a reply: the page sends
// JSON text {command, argsJson} and receives the command's result as JSON text,
// or a rejection whose message is the French error text.

/** Arguments of `confirmer_mutations_wifi`: what the window stored (a null counter keeps that flag). */
export interface ConfirmMutationsArgs {
  op_uuids: string[];
  comptes_jeton: number | null;
  invitations_jeton: number | null;
}

/** Native commands: name → arguments and result, as the host answers them. */
export interface NativeCommands {
  enregistrer_fichier_local: {
    args: { dossierApp: string; nomFichier: string; contenuBase64: string; ouvrirApres: boolean };
    result: string;
  };
  ouvrir_url_externe: { args: { url: string }; result: null };
  // LAN runtime: structured results come back as JSON text that the caller parses.
  demarrer_serveur_wifi: { args: { port: number; snapshotJson: string }; result: string };
  arreter_serveur_wifi: { args: Record<string, never>; result: null };
  etat_serveur_wifi: { args: Record<string, never>; result: string };
  /** The whole snapshot, or what changed since the last one (JSON text, see lan/owner/snapshot.ts); {ok, revision}. */
  maj_snapshot_wifi: { args: { snapshotJson?: string; changementsJson?: string }; result: string };
  /** Hands over the queued changes without removing them (JSON text, read by lan/owner/collect.ts). */
  tirer_mutations_wifi: { args: Record<string, never>; result: string };
  /** Drops the changes the window stored; JSON text {ok, restantes, revision}. */
  confirmer_mutations_wifi: { args: ConfirmMutationsArgs; result: string };
  revoquer_session_wifi: { args: { token: string }; result: null };
  // Counter printer: the installed printers (JSON text), a raw printer job.
  lister_imprimantes: { args: Record<string, never>; result: string };
  imprimer_ticket_brut: { args: { imprimante: string; contenuBase64: string }; result: string };
  // Tickets that phones send through the LAN server, and how each ended.
  tirer_impressions_wifi: { args: Record<string, never>; result: string };
  resultat_impression_wifi: { args: { id: string; imprime: boolean; message: string }; result: boolean };
}

export type NativeCommandName = keyof NativeCommands;

interface ReplyingHandler {
  postMessage(message: string): Promise<unknown>;
}

function hostHandler(): ReplyingHandler | undefined {
  const w = globalThis as unknown as {
    webkit?: { messageHandlers?: Record<string, ReplyingHandler | undefined> };
  };
  const handler = w.webkit?.messageHandlers?.kovari;
  return handler && typeof handler.postMessage === 'function' ? handler : undefined;
}

/** True when the page runs inside the desktop host's window. */
export function hasDesktopHost(): boolean {
  return hostHandler() !== undefined;
}

/** Calls a native command; resolves with its result or rejects with its French error text. */
export async function invoke<C extends NativeCommandName>(
  command: C,
  args: NativeCommands[C]['args'],
): Promise<NativeCommands[C]['result']> {
  const handler = hostHandler();
  if (!handler) throw new Error('Fonction disponible uniquement dans l’application de bureau.');
  let reply: unknown;
  try {
    reply = await handler.postMessage(JSON.stringify({ command, argsJson: JSON.stringify(args) }));
  } catch (error) {
    throw new Error(error instanceof Error ? error.message : String(error));
  }
  if (typeof reply !== 'string') throw new Error('Réponse invalide de l’application de bureau.');
  return JSON.parse(reply) as NativeCommands[C]['result'];
}

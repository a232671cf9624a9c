/**
 * A record met in two versions that neither simply replaces: what packet
 * imports, the LAN on both sides and the owner's own form hand to the
 * conflict dialog, which the shell shows over every screen.
 */

/**
 * - "paquet": a sync packet holds another version at the same number;
 * - "wifi": the owner's server refused a collaborator's change (HTTP 409);
 * - "wifi-collecte": on the owner's device, a collaborator's change collected
 *   from the LAN server met an edit or a deletion the owner made meanwhile;
 * - "formulaire": the owner's form was opened on a version that moved on
 *   before it was saved.
 */
export type ConflictSource = 'paquet' | 'wifi' | 'wifi-collecte' | 'formulaire';

export interface ConflictItem {
  table: string;
  id: string;
  /** This device's version: the stored record (packet, collection) or the one it tried to save. */
  local: Record<string, unknown>;
  /** The other version: the packet's, the server's current one, or the stored one that moved on. */
  distant: Record<string, unknown>;
  source: ConflictSource;
  /** A side that is a deletion rather than a record (its record is then empty). */
  supprime?: 'local' | 'distant';
  /** The collaborator whose change was collected ("wifi-collecte"). */
  utilisateur?: string;
}

export type ConflictChoice = 'local' | 'distant';

/**
 * The side this device has stored: the packet's and the collection's conflicts
 * meet a stored record with an incoming one; the form's meets a stored record
 * that moved on with the values typed. A LAN conflict has none here.
 */
export function storedSide(item: Pick<ConflictItem, 'source'>): ConflictChoice | null {
  if (item.source === 'wifi') return null;
  return item.source === 'formulaire' ? 'distant' : 'local';
}

/** What names a conflict's other side: its record's operation, or the deletion. */
function otherSide(item: Pick<ConflictItem, 'distant' | 'supprime'>): string {
  if (item.supprime === 'distant') return 'supprime';
  const op = item.distant.op_uuid;
  return typeof op === 'string' && op !== '' ? op : JSON.stringify(item.distant);
}

/**
 * The same conflict raised again (the same packet imported twice, the same
 * waiting change sent again, a later edit of this device against the same
 * other version): one record, one other side. Conflicts of one record with
 * different other sides (two collaborators' changes) are each shown.
 */
export function sameConflict(a: ConflictItem, b: ConflictItem): boolean {
  return a.table === b.table && a.id === b.id && otherSide(a) === otherSide(b);
}

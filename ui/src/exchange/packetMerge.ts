/**
 * The merge of one module table of a sync packet into this device's records.
 * A packet is a snapshot of whole records: a higher version replaces, an
 * unknown id is added, the same version with different content is a conflict
 * for a person to settle, anything else stays as it is here.
 */
import type { ModuleRecord } from '../data/db';
import { recordVersion, type ConflictItem } from './conflicts';

/** Fields that differ between two copies of the same state and never make a conflict. */
const IGNORED_IN_COMPARISON = new Set(['modifie_le', 'op_uuid']);

function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return ka.every((k) => Object.hasOwn(rb, k) && sameValue(ra[k], rb[k]));
}

/**
 * True when two records hold the same content, `modifie_le` and `op_uuid`
 * aside. A field present on one side only is a difference.
 */
export function sameContent(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    if (IGNORED_IN_COMPARISON.has(k)) continue;
    if (Object.hasOwn(a, k) !== Object.hasOwn(b, k)) return false;
    if (!sameValue(a[k], b[k])) return false;
  }
  return true;
}

export interface PacketTableMerge {
  ajoutes: ModuleRecord[];
  remplaces: ModuleRecord[];
  conflits: ConflictItem[];
}

/**
 * For each packet record, against the local record of the same id:
 * none here → added; higher version → replaces; same version and different
 * content → conflict; otherwise nothing. Local records the packet lacks are
 * not touched, and this device's tombstones are not consulted.
 */
export function mergePacketTable(
  local: readonly ModuleRecord[],
  packet: readonly ModuleRecord[],
  table: string,
): PacketTableMerge {
  const byId = new Map<string, ModuleRecord>();
  for (const r of local) byId.set(String(r.id), r);
  const out: PacketTableMerge = { ajoutes: [], remplaces: [], conflits: [] };
  for (const d of packet) {
    const l = byId.get(String(d.id));
    if (!l) {
      out.ajoutes.push(d);
      continue;
    }
    const dv = recordVersion(d);
    const lv = recordVersion(l);
    if (dv > lv) out.remplaces.push(d);
    else if (dv === lv && !sameContent(l, d)) {
      out.conflits.push({ table, id: String(d.id), local: l, distant: d, source: 'paquet' });
    }
  }
  return out;
}

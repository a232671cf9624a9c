// What a collaborator's workspace sends to the owner's device, and the answer
// it gets: the workspace hands changes to the sink the shell gives it, and the
// LAN session behind that sink sends them or queues them.

/** A record's stored fields by name. */
type Values = Record<string, unknown>;

/**
 * A change sent to the owner's device, with the record as the sender saw it:
 * `base_version` and `base_op_uuid` name that record (absent for a new one).
 */
export type RemoteChange =
  | { type: 'upsert'; table: string; record: Values; base_version?: number; base_op_uuid?: string }
  | { type: 'delete'; table: string; id: string; base_version?: number; base_op_uuid?: string };

/** The owner's answer, or the offline queue's. */
export interface RemoteResult {
  ok: boolean;
  /** Kept in the offline queue, to be sent when the network returns. */
  horsLigne?: boolean;
  /** Refused: the record moved on since it was read. */
  conflit?: boolean;
  record?: Values;
  message?: string;
}

// The places the module workspace keeps for the document tools (orientation,
// alignment, preview, print, PDF): the documents subsystem fills them, the shell
// hands them down, and the workspace only gives them the records it shows.
import type { ReactNode } from 'react';

/** A record as the workspace shows it: its stored fields by name. */
type ShownRecord = Record<string, unknown>;
/** Shows a short notice in the workspace. */
type Notice = (text: string) => void;

export interface DocumentSlots {
  /** The list orientation choice, placed before "Alignement". */
  listOrientation?(): ReactNode;
  /** Tools for the records the list shows. */
  list?(shown: readonly ShownRecord[], notice: Notice): ReactNode;
  /** Tools for the selected records. */
  selection?(selected: readonly ShownRecord[], notice: Notice): ReactNode;
  /** Tools on a record's sheet. */
  sheet?(record: ShownRecord, notice: Notice): ReactNode;
  /** Tools in a record's row menu; `close` closes the menu. */
  row?(record: ShownRecord, close: () => void, notice: Notice): ReactNode;
}

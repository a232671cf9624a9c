// The list of a module as the screen holds it: one RecordList per opened
// module, its snapshot re-read at every change.
import { useState, useSyncExternalStore } from 'react';
import type { ModuleDefinition } from '../data/catalogue';
import { RecordList, type ListSnapshot } from './listController';

export function useRecordList(module: ModuleDefinition): [RecordList, ListSnapshot] {
  const [list] = useState(() => new RecordList(module));
  const state = useSyncExternalStore(list.subscribe, list.snapshot);
  return [list, state];
}

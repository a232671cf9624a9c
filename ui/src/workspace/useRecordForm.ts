// The record form of a module as the screen holds it: one controller per
// opened module, its state re-read at every change.
import { useState, useSyncExternalStore } from 'react';
import type { ModuleDefinition } from '../data/catalogue';
import type { DraftStore } from './formLogic';
import { RecordFormController, type FormState } from './formController';

export function useRecordForm(
  module: ModuleDefinition,
  training: boolean,
  drafts: DraftStore,
): [RecordFormController, FormState | null] {
  const [form] = useState(() => new RecordFormController(module, training, drafts));
  const state = useSyncExternalStore(form.subscribe, form.snapshot);
  return [form, state];
}

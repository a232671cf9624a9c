// The record form of a module as the screen holds it: one controller per
// opened module, its state re-read at every change.
import { useState, useSyncExternalStore } from 'react';
import type { ModuleDefinition } from '../data/catalogue';
import type { DraftStore } from './formLogic';
import { RecordFormController, type FormState } from './formController';

export function useRecordForm(
  module: ModuleDefinition,
  formation: boolean,
  brouillons: DraftStore,
): [RecordFormController, FormState | null] {
  const [formulaire] = useState(() => new RecordFormController(module, formation, brouillons));
  const etat = useSyncExternalStore(formulaire.subscribe, formulaire.snapshot);
  return [formulaire, etat];
}

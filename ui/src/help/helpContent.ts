// What the offline help says of a module, taken from its definition.
import type { ModuleDefinition } from '../data/catalogueTypes';

export const START_TAB = 'demarrage';

export interface ModuleHelp {
  objet: string;
  document: string;
  /** Labels of the mandatory fields, or of the first four fields when none is mandatory. */
  champs: string[];
}

export function helpForModule(module: ModuleDefinition): ModuleHelp {
  const obligatoires = module.champs.filter((c) => c.obligatoire);
  return {
    objet: module.objetCentral,
    document: module.documents[0]?.nom || 'Document A4',
    champs: (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle),
  };
}

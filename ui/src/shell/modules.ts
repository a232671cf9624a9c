// The module list as the shell shows it: catalogue order, names and icons.
import { MODULES } from '../data/catalogueModules';
import type { ModuleDefinition } from '../data/catalogueTypes';

export type { ModuleDefinition };

export const MODULES_SHELL: readonly ModuleDefinition[] = MODULES;
export const PREMIER_MODULE = MODULES[0].id;

export function moduleParId(id: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.id === id);
}

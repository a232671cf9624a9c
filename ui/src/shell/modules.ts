// The module list as the shell shows it: catalogue order, names and icons.
import { MODULES, type ModuleDefinition } from '../data/catalogue';

export type { ModuleDefinition };

export const SHELL_MODULES: readonly ModuleDefinition[] = MODULES;
export const FIRST_MODULE = MODULES[0].id;

export function moduleById(id: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.id === id);
}

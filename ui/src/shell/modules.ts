// The module list as the shell shows it: catalogue order, names and icons.
import { MODULES, type ModuleDefinition } from '../data/catalogue';

export type { ModuleDefinition };

export const MODULES_SHELL: readonly ModuleDefinition[] = MODULES;
export const PREMIER_MODULE = MODULES[0].id;

export function moduleParId(id: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.id === id);
}

import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NO_PERMISSION, permissionsOf } from '../data/roles';
import { type NavigationEffects, useNavigationShell } from './useNavigationShell';

function effects(): NavigationEffects {
  return { recount: vi.fn(), rereadAccounts: vi.fn(), activerFormation: vi.fn(), conflict: vi.fn() };
}

describe('navigation hook', () => {
  it('hands the same callbacks to the screens across renders, wired to the newest rights and effects', () => {
    const first = effects();
    const { result, rerender } = renderHook(({ perms, e }) => useNavigationShell(perms, false, e), {
      initialProps: { perms: NO_PERMISSION, e: first },
    });
    const before = {
      signaler: result.current.signalerModule,
      naviguer: result.current.navigate,
      depiler: result.current.popEntry,
    };

    const latest = effects();
    rerender({ perms: permissionsOf('proprietaire'), e: latest });
    act(() => result.current.signalerModule.unsavedChanges(true));
    expect(result.current.signalerModule).toBe(before.signaler);
    expect(result.current.navigate).toBe(before.naviguer);
    expect(result.current.popEntry).toBe(before.depiler);
    expect(result.current.nav.nonEnregistre).toBe(true);

    // The owner's rights, given at the last render, let the team screen through; its accounts are read.
    act(() => result.current.signalerModule.unsavedChanges(false));
    act(() => result.current.navigate({ type: 'ecran', ecran: 'equipe' }));
    expect(result.current.nav.ecran).toBe('equipe');
    expect(latest.rereadAccounts).toHaveBeenCalledTimes(1);

    act(() => result.current.signalerModule.training('module3'));
    act(() => result.current.signalerModule.dataChanged());
    expect(result.current.nav.moduleId).toBe('module3');
    expect(latest.activerFormation).toHaveBeenCalledTimes(1);
    expect(latest.recount).toHaveBeenCalledTimes(1);
    expect(Object.values(first).every((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length === 0)).toBe(true);
  });
});

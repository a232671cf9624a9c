import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NO_PERMISSION, permissionsOf } from '../data/roles';
import { type NavigationEffects, useNavigationShell } from './useNavigationShell';

function effects(): NavigationEffects {
  return { recompter: vi.fn(), relireComptes: vi.fn(), activerFormation: vi.fn(), conflit: vi.fn() };
}

describe('navigation hook', () => {
  it('hands the same callbacks to the screens across renders, wired to the newest rights and effects', () => {
    const premiers = effects();
    const { result, rerender } = renderHook(({ perms, e }) => useNavigationShell(perms, false, e), {
      initialProps: { perms: NO_PERMISSION, e: premiers },
    });
    const avant = {
      signaler: result.current.signalerModule,
      naviguer: result.current.naviguer,
      depiler: result.current.depiler,
    };

    const derniers = effects();
    rerender({ perms: permissionsOf('proprietaire'), e: derniers });
    act(() => result.current.signalerModule.unsavedChanges(true));
    expect(result.current.signalerModule).toBe(avant.signaler);
    expect(result.current.naviguer).toBe(avant.naviguer);
    expect(result.current.depiler).toBe(avant.depiler);
    expect(result.current.nav.nonEnregistre).toBe(true);

    // The owner's rights, given at the last render, let the team screen through; its accounts are read.
    act(() => result.current.signalerModule.unsavedChanges(false));
    act(() => result.current.naviguer({ type: 'ecran', ecran: 'equipe' }));
    expect(result.current.nav.ecran).toBe('equipe');
    expect(derniers.relireComptes).toHaveBeenCalledTimes(1);

    act(() => result.current.signalerModule.training('module3'));
    act(() => result.current.signalerModule.dataChanged());
    expect(result.current.nav.moduleId).toBe('module3');
    expect(derniers.activerFormation).toHaveBeenCalledTimes(1);
    expect(derniers.recompter).toHaveBeenCalledTimes(1);
    expect(Object.values(premiers).every((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length === 0)).toBe(true);
  });
});

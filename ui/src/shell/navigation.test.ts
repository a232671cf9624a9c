import { describe, expect, it } from 'vitest';
import { permissionsOf } from '../data/roles';
import {
  type NavigationAction,
  applyNavigation,
  continueEditing,
  requestNavigation,
  pop,
  pushEntry,
  backStep,
  initialState,
  type NavigationState,
  leaveWithoutSaving,
} from './navigation';

const owner = permissionsOf('proprietaire');
const noFacts = { calendrierOuvert: false, dialogueSauvegardeOuvert: false, conflitsEnAttente: false };

function go(state: NavigationState, ...actions: NavigationAction[]): NavigationState {
  return actions.reduce((e, a) => requestNavigation(e, a, owner, false).etat, state);
}

describe('who may reach a screen', () => {
  it.each([
    ['proprietaire', false, ['equipe', 'journal', 'parametres']],
    ['gestionnaire', false, ['journal']],
    ['operateur', false, []],
    ['lecteur', false, []],
    ['proprietaire', true, []],
    ['gestionnaire', true, []],
  ] as const)('%s (collaborator device %s) reaches %j among the guarded screens', (role, collab, allowed) => {
    const perms = permissionsOf(role);
    for (const screen of ['equipe', 'journal', 'parametres'] as const) {
      const r = requestNavigation(initialState('module1'), { type: 'ecran', ecran: screen }, perms, collab);
      expect(r.etat.ecran === screen).toBe((allowed as readonly string[]).includes(screen));
    }
    // the other screens are open to everyone
    for (const screen of ['aide', 'formation', 'apropos'] as const) {
      expect(
        requestNavigation(initialState('module1'), { type: 'ecran', ecran: screen }, perms, collab).etat.ecran,
      ).toBe(screen);
    }
  });
});

describe('back stack push rule', () => {
  it('pushes the current position, not a repeat of the target', () => {
    expect(pushEntry([], { ecran: 'accueil' }, { ecran: 'module', moduleId: 'module1' })).toEqual([
      { ecran: 'accueil' },
    ]);
    expect(pushEntry([], { ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module1' })).toEqual(
      [],
    );
    expect(pushEntry([], { ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module2' })).toEqual([
      { ecran: 'module', moduleId: 'module1' },
    ]);
  });

  it('opening the same module twice pushes one entry', () => {
    const e = go(
      initialState('module1'),
      { type: 'module', moduleId: 'module2' },
      { type: 'module', moduleId: 'module2' },
    );
    expect(e.pile).toEqual([{ ecran: 'accueil' }]);
    expect(e.ecran).toBe('module');
    expect(e.moduleId).toBe('module2');
  });

  it('keeps only the 40 newest entries after 41 moves', () => {
    let e = initialState('module1');
    const targets: NavigationAction[] = [];
    for (let i = 0; i < 41; i += 1) {
      targets.push(
        i % 2 === 0 ? { type: 'module', moduleId: `module${(i % 5) + 1}` } : { type: 'ecran', ecran: 'aide' },
      );
    }
    e = go(e, ...targets);
    expect(e.pile).toHaveLength(40);
    // the first push (accueil) was dropped; the oldest kept is the first module opened
    expect(e.pile[0]).toEqual({ ecran: 'module', moduleId: 'module1' });
    expect(e.pile[39]).toEqual({ ecran: 'aide' });
  });

  it('going home, or asking for a reset, empties the stack', () => {
    const deep = go(initialState('module1'), { type: 'module', moduleId: 'module3' }, { type: 'ecran', ecran: 'aide' });
    expect(deep.pile).toHaveLength(2);
    const home = applyNavigation(deep, { type: 'ecran', ecran: 'accueil' });
    expect(home.etat.pile).toEqual([]);
    expect(home.effets).toContain('recompter');
    expect(applyNavigation(deep, { type: 'ecran', ecran: 'formation', reinitialiser: true }).etat.pile).toEqual([]);
  });

  it.each([
    ['parametres', 'lire-orientation'],
    ['equipe', 'lire-comptes'],
    ['accueil', 'recompter'],
  ] as const)('entering %s asks for %s', (screen, effect) => {
    expect(applyNavigation(initialState('module1'), { type: 'ecran', ecran: screen }).effets).toContain(effect);
  });
});

describe('unsaved-changes guard', () => {
  const inForm: NavigationState = {
    ...go(initialState('module1'), { type: 'module', moduleId: 'module1' }),
    nonEnregistre: true,
    sousVue: 'formulaire',
    menuModules: true,
  };

  it('holds the change and closes the menus', () => {
    const r = requestNavigation(inForm, { type: 'module', moduleId: 'module2' }, owner, false);
    expect(r.etat.enAttente).toEqual({ type: 'module', moduleId: 'module2' });
    expect(r.etat.moduleId).toBe('module1');
    expect(r.etat.menuModules).toBe(false);
  });

  it('"Continuer la saisie" leaves everything as it was', () => {
    const held = requestNavigation(inForm, { type: 'module', moduleId: 'module2' }, owner, false).etat;
    const kept = continueEditing(held);
    expect(kept).toEqual({ ...inForm, menuModules: false, enAttente: null });
  });

  it('"Quitter sans enregistrer" performs the held change with the flag cleared', () => {
    const held = requestNavigation(inForm, { type: 'ecran', ecran: 'aide' }, owner, false).etat;
    const r = leaveWithoutSaving(held);
    expect(r.etat.ecran).toBe('aide');
    expect(r.etat.nonEnregistre).toBe(false);
    expect(r.etat.enAttente).toBeNull();
    expect(r.etat.pile.at(-1)).toEqual({ ecran: 'module', moduleId: 'module1' });
  });

  it('a forbidden target is ignored even with unsaved changes', () => {
    const r = requestNavigation(inForm, { type: 'ecran', ecran: 'parametres' }, permissionsOf('operateur'), false);
    expect(r.etat).toBe(inForm);
  });
});

describe('back chain', () => {
  const base = go(initialState('module1'), { type: 'module', moduleId: 'module2' });
  it.each([
    [
      'date picker first',
      { ...base, enAttente: { type: 'ecran', ecran: 'aide' }, menuPlus: true },
      { ...noFacts, calendrierOuvert: true, conflitsEnAttente: true },
      'fermer-calendrier',
    ],
    [
      'then the guard dialog',
      { ...base, enAttente: { type: 'ecran', ecran: 'aide' }, menuPlus: true },
      { ...noFacts, dialogueSauvegardeOuvert: true },
      'fermer-dialogue-garde',
    ],
    [
      'then the backup dialog',
      { ...base, menuPlus: true },
      { ...noFacts, dialogueSauvegardeOuvert: true, conflitsEnAttente: true },
      'fermer-dialogue-sauvegarde',
    ],
    ['then the conflicts', { ...base, menuPlus: true }, { ...noFacts, conflitsEnAttente: true }, 'vider-conflits'],
    ['then the menus', { ...base, menuModules: true }, noFacts, 'fermer-menus'],
    ['then the workspace and the pop', base, noFacts, 'module-puis-depiler'],
  ] as const)('%s', (_name, state, facts, step) => {
    expect(backStep(state, facts)).toBe(step);
  });

  it('pops the last entry, then goes home, then does nothing at the root', () => {
    const e = go(
      initialState('module1'),
      { type: 'module', moduleId: 'module2' },
      { type: 'module', moduleId: 'module4' },
      { type: 'ecran', ecran: 'aide' },
    );
    const p1 = pop(e);
    expect([p1.etat.ecran, p1.etat.moduleId]).toEqual(['module', 'module4']);
    const p2 = pop(p1.etat);
    expect([p2.etat.ecran, p2.etat.moduleId]).toEqual(['module', 'module2']);
    const p3 = pop(p2.etat);
    expect(p3.etat.ecran).toBe('accueil');
    expect(p3.effets).toEqual(['recompter']);
    const p4 = pop(p3.etat);
    expect(p4.etat).toBe(p3.etat);
    expect(p4.effets).toEqual([]);
  });

  it('goes home from a screen reached with a reset', () => {
    const e = applyNavigation(base, { type: 'ecran', ecran: 'formation', reinitialiser: true }).etat;
    const p = pop(e);
    expect(p.etat.ecran).toBe('accueil');
    expect(p.etat.pile).toEqual([]);
  });
});

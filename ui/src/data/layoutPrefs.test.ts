import { describe, expect, it } from 'vitest';
import { memoryStore } from './storage';
import { moduleById } from './catalogue';
import {
  ALIGNMENT_KEY,
  HEADER_ROW,
  ORIENTATION_KEY,
  cleanLayout,
  countSettings,
  defaultHorizontal,
  readLayout,
  readOrientations,
  rememberOrientation,
  resetLayout,
  resetOrientations,
  resolveAlignment,
  saveLayout,
  setCell,
  setColumn,
  setDensity,
  defaultLayout,
} from './layoutPrefs';

describe('orientation preferences', () => {
  it.each([
    ['nothing stored', null],
    ['unparsable JSON', '{fiche:'],
    ['an array', '["landscape"]'],
    ['a French word', JSON.stringify({ fiche: 'paysage' })],
    ['upper case', JSON.stringify({ liste: 'PORTRAIT', vierge: 'Landscape' })],
  ])('%s reads as the recommendations', (_label, raw) => {
    const store = memoryStore(raw === null ? {} : { [ORIENTATION_KEY]: raw });
    expect(readOrientations(store)).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
  });

  it('keeps valid stored fields one by one', () => {
    const store = memoryStore({
      [ORIENTATION_KEY]: JSON.stringify({ fiche: 'landscape', liste: 'x', contrat: 'landscape' }),
    });
    expect(readOrientations(store)).toMatchObject({ fiche: 'landscape', liste: 'landscape', contrat: 'landscape' });
  });

  it('remembering a kind also sets the latest choice and rewrites all five fields', () => {
    const store = memoryStore({ [ORIENTATION_KEY]: JSON.stringify({ vierge: 'portrait', extra: 1 }) });
    rememberOrientation('fiche', 'landscape', store);
    expect(JSON.parse(store.getItem(ORIENTATION_KEY)!)).toEqual({
      fiche: 'landscape',
      liste: 'landscape',
      vierge: 'portrait',
      contrat: 'portrait',
      derniere: 'landscape',
    });
  });

  it('reset removes the key', () => {
    const store = memoryStore();
    rememberOrientation('liste', 'portrait', store);
    expect(resetOrientations(store).liste).toBe('landscape');
    expect(store.getItem(ORIENTATION_KEY)).toBeNull();
  });

  it('a store that throws gives the defaults and ignores writes', () => {
    const broken = {
      getItem: () => null,
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    expect(rememberOrientation('fiche', 'landscape', broken).fiche).toBe('landscape');
    expect(readOrientations(broken).fiche).toBe('portrait');
  });
});

describe('table alignment preferences: cleaning', () => {
  it('cleans a tampered record field by field', () => {
    const cleaned = cleanLayout({
      densiteGlobale: 'large',
      colonnes: { montant_total: { h: 'justify', v: 'top' }, nom_client: { h: 1 } },
      cellules: { 'a::nom_client': { pad: 'huge' }, 'b::nom_client': { pad: 'compact', x: 1 } },
    });
    expect(cleaned.densiteGlobale).toBe('normal');
    expect({ ...cleaned.colonnes }).toEqual({ montant_total: { v: 'top' } });
    expect({ ...cleaned.cellules }).toEqual({ 'b::nom_client': { pad: 'compact' } });
  });

  it.each([null, 'texte', 3, ['compact'], { colonnes: 'x', cellules: [1] }])('%j gives the default record', (value) => {
    const cleaned = cleanLayout(value);
    expect(cleaned.densiteGlobale).toBe('normal');
    expect(Object.keys(cleaned.colonnes)).toEqual([]);
    expect(Object.keys(cleaned.cellules)).toEqual([]);
  });

  it('stored "__proto__" and "constructor" keys stay plain keys and pollute nothing', () => {
    const raw =
      '{"module1":{"colonnes":{"__proto__":{"h":"right"},"constructor":{"v":"top"}},' +
      '"cellules":{"__proto__":{"polluted":true,"h":"center"}}},"__proto__":{"densiteGlobale":"compact"}}';
    const store = memoryStore({ [ALIGNMENT_KEY]: raw });
    const layout = readLayout('module1', store);
    expect(Object.keys(layout.colonnes).sort()).toEqual(['__proto__', 'constructor']);
    expect(layout.colonnes['__proto__']).toEqual({ h: 'right' });
    expect(resolveAlignment(layout, 'r1', 'toString', 'texte').h).toBe('left');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(readLayout('__proto__', store).densiteGlobale).toBe('compact');
    expect(readLayout('toString', store).densiteGlobale).toBe('normal');
    // Saving another module keeps the odd keys as data.
    saveLayout('module2', setDensity(defaultLayout(), 'confort'), store);
    const written = JSON.parse(store.getItem(ALIGNMENT_KEY)!);
    expect(Object.keys(written).sort()).toEqual(['__proto__', 'module1', 'module2']);
  });

  it('save replaces one module and leaves the others; reset writes the default record', () => {
    const store = memoryStore();
    saveLayout('module1', setColumn(defaultLayout(), 'montant_total', { h: 'center' }), store);
    saveLayout('module3', setDensity(defaultLayout(), 'compact'), store);
    resetLayout('module3', store);
    expect(readLayout('module1', store).colonnes.montant_total).toEqual({ h: 'center' });
    expect(readLayout('module3', store).densiteGlobale).toBe('normal');
    expect(JSON.parse(store.getItem(ALIGNMENT_KEY)!).module3).toEqual({
      densiteGlobale: 'normal',
      colonnes: {},
      cellules: {},
    });
  });
});

describe('table alignment preferences: resolution', () => {
  const m1 = moduleById('module1')!;
  const type = (key: string) => m1.champs.find((f) => f.cle === key)?.type;

  it('gives the catalogue defaults of the repair tickets', () => {
    const got = m1.colonnes.map((c) => [c, defaultHorizontal(c, type(c))]);
    expect(Object.fromEntries(got)).toEqual({
      numero_ticket: 'center',
      date_depot: 'center',
      nom_client: 'left',
      appareil_modele: 'left',
      montant_total: 'right',
      reste_a_payer: 'right',
    });
  });

  it.each([
    ['quantite', 'entier', 'right'],
    ['prix_vente', 'texte', 'right'],
    ['marge_nette', 'calcule', 'right'],
    ['marge_nette', 'texte', 'left'],
    ['note_interne', 'texte', 'left'],
    ['Reference_x', 'texte', 'center'],
    ['id', 'texte', 'center'],
    ['id-client', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['id_client', 'texte', 'left'],
    ['etat_appareil', 'texte', 'center'],
    ['observations', 'textarea', 'left'],
    ['categorie', 'STATUT', 'center'],
  ])('%s (%s) → %s', (key, t, expected) => {
    expect(defaultHorizontal(key, t)).toBe(expected);
  });

  it('cell, then column, then default; a header cell falls back to the density', () => {
    let layout = setDensity(defaultLayout(), 'compact');
    layout = setColumn(layout, 'montant_total', { h: 'center' });
    layout = setCell(layout, 'r2', 'montant_total', { h: 'left', v: 'bottom' });
    expect(resolveAlignment(layout, HEADER_ROW, 'montant_total', 'calcule')).toEqual({
      h: 'center',
      v: 'middle',
      pad: 'compact',
    });
    expect(resolveAlignment(layout, 'r1', 'montant_total', 'calcule').h).toBe('center');
    expect(resolveAlignment(layout, 'r2', 'montant_total', 'calcule')).toEqual({
      h: 'left',
      v: 'bottom',
      pad: 'compact',
    });
    expect(resolveAlignment(layout, 'r2', 'nom_client', 'texte')).toEqual({ h: 'left', v: 'middle', pad: 'compact' });
    // Merging keeps earlier fields of the same cell.
    layout = setCell(layout, 'r2', 'montant_total', { pad: 'confort' });
    expect(resolveAlignment(layout, 'r2', 'montant_total', 'calcule')).toEqual({
      h: 'left',
      v: 'bottom',
      pad: 'confort',
    });
  });

  it('counts cell, column and density settings, leaving out cells of deleted records', () => {
    let layout = setDensity(defaultLayout(), 'compact');
    layout = setColumn(layout, 'nom_client', { h: 'center' });
    layout = setCell(layout, 'r1', 'nom_client', { h: 'right' });
    layout = setCell(layout, 'gone', 'nom_client', { h: 'right' });
    layout = setCell(layout, HEADER_ROW, 'nom_client', { v: 'top' });
    expect(countSettings(layout)).toBe(5);
    expect(countSettings(layout, new Set(['r1']))).toBe(4);
    expect(countSettings(defaultLayout())).toBe(0);
  });
});

/// <reference types="node" />
import { describe, expect, it } from 'vitest';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

// Static files that Vite copies verbatim into dist/ and that the host embeds.
const HERE = dirname(fileURLToPath(import.meta.url));
const PUBLIC = join(HERE, '..', 'public');
const PACKAGING = join(HERE, '..', '..', 'packaging', 'icons');

const ICON_NAMES = [
  'accueil',
  'aide',
  'ajouter',
  'alerte',
  'annuler',
  'apercu',
  'archive',
  'balance',
  'banque',
  'billet',
  'bouton-plus',
  'cadenas',
  'calendrier',
  'camion',
  'carte',
  'categorie',
  'certificat',
  'check',
  'chevron-bas',
  'chevron-droite',
  'chevron-gauche',
  'cle',
  'client',
  'cloche',
  'code-qr',
  'colis',
  'compte',
  'copier',
  'corbeille',
  'crayon',
  'dashboard',
  'deconnexion',
  'diplome',
  'document',
  'dossier',
  'entrepot',
  'equipe',
  'exporter',
  'facture',
  'fermer',
  'filtre',
  'formation',
  'horloge',
  'importer',
  'imprimer',
  'info',
  'inventaire',
  'journal',
  'liste',
  'menu',
  'mode-clair',
  'mode-sombre',
  'paiement',
  'parametres',
  'partage',
  'recherche',
];

// Interface icons are shown through <img>, where currentColor cannot be inherited:
// they carry one solid colour that the dark theme recolours with a CSS filter.
const ICON_COLOUR = '#1D3F91';

const DRAWING = 'path, circle, rect, ellipse, line, polyline, polygon';

function parseSvg(text: string): SVGSVGElement {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (doc.getElementsByTagName('parsererror').length > 0) {
    throw new Error('malformed SVG');
  }
  const root = doc.documentElement;
  if (root.localName !== 'svg' || root.namespaceURI !== 'http://www.w3.org/2000/svg') {
    throw new Error(`root element is <${root.localName}>, not an SVG element`);
  }
  return root as unknown as SVGSVGElement;
}

function pngSize(file: string): { width: number; height: number } {
  const bytes = readFileSync(file);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  expect(bytes.subarray(0, 8).equals(signature), `${file} is not a PNG`).toBe(true);
  expect(bytes.toString('latin1', 12, 16)).toBe('IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** Colours used by an icon's stroke and fill attributes, "none" left out. */
function paintColours(svg: Element): Set<string> {
  const colours = new Set<string>();
  for (const el of [svg, ...Array.from(svg.querySelectorAll('*'))]) {
    for (const attr of ['stroke', 'fill']) {
      const value = el.getAttribute(attr);
      if (value !== null && value !== 'none') colours.add(value);
    }
  }
  return colours;
}

describe('SVG checker', () => {
  it.each([
    ['an unclosed element', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M0 0">'],
    ['an HTML root', '<html xmlns="http://www.w3.org/1999/xhtml"></html>'],
    ['no SVG namespace', '<svg viewBox="0 0 24 24"><path d="M0 0"/></svg>'],
  ])('rejects %s', (_label, text) => {
    expect(() => parseSvg(text)).toThrow();
  });
});

describe('interface icons', () => {
  const dir = join(PUBLIC, 'icones');

  it('holds exactly one SVG file per interface icon name', () => {
    const files = readdirSync(dir).sort();
    expect(files).toEqual(ICON_NAMES.map((n) => `${n}.svg`).sort());
    expect(new Set(ICON_NAMES).size).toBe(56);
  });

  it.each(ICON_NAMES)('%s is a well-formed 24×24 single-colour stroke icon', (name) => {
    const text = readFileSync(join(dir, `${name}.svg`), 'utf8');
    const svg = parseSvg(text);
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('width')).toBe('24');
    expect(svg.getAttribute('height')).toBe('24');
    expect(svg.querySelectorAll(DRAWING).length).toBeGreaterThan(0);
    expect(svg.querySelector('text, image, script, foreignObject')).toBeNull();
    expect([...paintColours(svg)]).toEqual([ICON_COLOUR]);
    expect(text).not.toMatch(/currentColor/i);
  });
});

describe('application icon and logos', () => {
  it('favicon.svg is a 512×512 SVG', () => {
    const svg = parseSvg(readFileSync(join(PUBLIC, 'favicon.svg'), 'utf8'));
    expect(svg.getAttribute('viewBox')).toBe('0 0 512 512');
    expect(svg.querySelectorAll(DRAWING).length).toBeGreaterThan(0);
  });

  it.each([
    ['icon-512.png', 'medias/logos/logo-trelix-512.png'],
    ['favicon.svg', 'medias/logos/logo-trelix-hdr.svg'],
  ])('%s and %s hold the same bytes', (a, b) => {
    const left = readFileSync(join(PUBLIC, a));
    const right = readFileSync(join(PUBLIC, b));
    expect(left.length).toBeGreaterThan(0);
    expect(left.equals(right)).toBe(true);
  });

  it.each([
    [PUBLIC, 'icon-256.png', 256],
    [PUBLIC, 'icon-512.png', 512],
    [PUBLIC, 'medias/logos/logo-trelix-512.png', 512],
    [PACKAGING, '32x32.png', 32],
    [PACKAGING, '128x128.png', 128],
    [PACKAGING, '128x128@2x.png', 256],
    [PACKAGING, '256x256.png', 256],
  ])('%s/%s is %i pixels square', (base, file, size) => {
    expect(pngSize(join(base, file))).toEqual({ width: size, height: size });
  });

  it('the Windows icon file holds 32 and 256 pixel images', () => {
    const ico = readFileSync(join(PACKAGING, 'icon.ico'));
    expect(ico.readUInt16LE(0)).toBe(0);
    expect(ico.readUInt16LE(2)).toBe(1);
    const count = ico.readUInt16LE(4);
    // In an icon directory entry a width byte of 0 stands for 256.
    const widths = Array.from({ length: count }, (_, i) => ico[6 + 16 * i] || 256);
    expect(widths).toEqual(expect.arrayContaining([32, 256]));
    for (let i = 0; i < count; i++) {
      const size = ico.readUInt32LE(6 + 16 * i + 8);
      const offset = ico.readUInt32LE(6 + 16 * i + 12);
      expect(offset + size).toBeLessThanOrEqual(ico.length);
    }
  });
});

describe('release record', () => {
  it('names the product, its version and identifier and lists required checks', () => {
    const record = JSON.parse(readFileSync(join(PUBLIC, 'KOVARI_GATE_PASS.json'), 'utf8'));
    expect(record).toMatchObject({
      produit: 'KOVARI Trelix',
      version: '1.0.1',
      identifiant: 'com.kovari.trelix',
    });
    expect(record.controles.length).toBeGreaterThan(0);
    for (const check of record.controles) {
      expect(typeof check.nom).toBe('string');
      expect(check.statut).toBe('requis');
    }
  });
});

// The encrypted backup in the real program (test build with the script hook)
// under Xvfb, driven through its own screens: the owner is set up, examples are
// generated and a backup is written into the Documents folder by the native
// command; the file on disk is read back by an independent implementation
// (Python); after a restart the examples are erased and the backup restores them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startWindow } from './window_process.mjs';

const program = process.env.KOVARI_TESTHOOK;
const artifacts = process.env.KOVARI_ARTIFACTS;
const independent = fileURLToPath(new URL('../../ui/src/exchange/testdata/backup_independent.py', import.meta.url));
const PHRASE = 'Baobab-Pointe-Noire';

// DOM helpers injected before each phase's steps: the page is driven the way a
// person does it, by labels and button texts.
const helpers = `
  const report = (o) => window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify(o));
  const quit = () => setTimeout(() => window.webkit.messageHandlers.kovariTest.postMessage('quit'), 300);
  const waitFor = (what, fn, ms = 30000) => new Promise((resolve, reject) => {
    const t0 = Date.now();
    const tick = () => {
      let v;
      try { v = fn(); } catch { v = null; }
      if (v) resolve(v);
      else if (Date.now() - t0 > ms) reject(new Error('attente dépassée : ' + what));
      else setTimeout(tick, 50);
    };
    tick();
  });
  const button = (text) => [...document.querySelectorAll('button')].find((b) => !b.disabled && (b.textContent.trim() === text || b.getAttribute('aria-label') === text));
  const click = async (text) => (await waitFor('bouton ' + text, () => button(text))).click();
  const field = (text) => {
    const l = [...document.querySelectorAll('label')].find((x) => x.textContent.trim() === text);
    return l && l.htmlFor ? document.getElementById(l.htmlFor) : null;
  };
  const type = async (label, value) => {
    const input = await waitFor('champ ' + label, () => field(label));
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const text = (t) => waitFor('texte ' + t, () => document.body.textContent.includes(t));
  const notice = (re) => waitFor('avis ' + re, () => [...document.querySelectorAll('[role=status] p')].map((p) => p.textContent).find((t) => re.test(t)));
`;

const firstPhase = `
(() => {
  ${helpers}
  addEventListener('DOMContentLoaded', async () => {
    const r = { phase: 'first' };
    try {
      await type('Code PIN personnel (6 chiffres) *', '123456');
      await click('Créer le compte et démarrer');
      await text('Tableau de bord');
      await click('Paramètres');
      await click('Générer des exemples');
      await text('15 exemples créés.');
      await click('Exporter sauvegarde AES-256-GCM');
      await type('Phrase secrète *', '${PHRASE}');
      await type('Confirmer la phrase secrète *', '${PHRASE}');
      await click('Chiffrer et enregistrer');
      r.notice = await notice(/^Sauvegarde chiffrée AES-256-GCM créée\\. /);
    } catch (e) {
      r.failure = String(e && e.message || e);
    }
    report(r);
    quit();
  });
})();
`;

const secondPhase = (fileName, fileText) => `
(() => {
  ${helpers}
  addEventListener('DOMContentLoaded', async () => {
    const r = { phase: 'second' };
    try {
      await type('Code PIN (6 chiffres) *', '123456');
      await click("Déverrouiller l'application");
      await text('Tableau de bord');
      await click('Paramètres');
      await click('Effacer les exemples');
      await text('15 exemples supprimés');
      const picker = await waitFor('sélecteur', () => document.querySelector('input[type=file][aria-label="Restaurer sauvegarde"]'));
      const chosen = new DataTransfer();
      chosen.items.add(new File([${JSON.stringify(fileText)}], ${JSON.stringify(fileName)}, { type: 'application/json' }));
      picker.files = chosen.files;
      picker.dispatchEvent(new Event('change', { bubbles: true }));
      await text('Restaurer une sauvegarde chiffrée');
      await type('Phrase secrète *', '${PHRASE.toLowerCase()}');
      await click('Déchiffrer et restaurer');
      r.wrongPhrase = (await waitFor('erreur', () => document.querySelector('[role=dialog] [role=alert]'))).textContent;
      report({ phase: 'dialog' });
      await new Promise((resolve) => setTimeout(resolve, 800));
      await type('Phrase secrète *', '${PHRASE}');
      await click('Déchiffrer et restaurer');
      r.notice = await notice(/^Sauvegarde restaurée/);
      r.dialogClosed = !document.querySelector('[role=dialog]');
    } catch (e) {
      r.failure = String(e && e.message || e);
    }
    report(r);
    quit();
  });
})();
`;

function runWindow(home, name, script, onReport) {
  const scriptFile = path.join(home, `${name}.js`);
  writeFileSync(scriptFile, script);
  return new Promise((resolve, reject) => {
    // Painted into the X window itself, so that the screenshot shows the page.
    const child = startWindow(program, home, scriptFile, { paintIntoWindow: true });
    let final = null;
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (!line.startsWith('KOVARI-TEST ')) return;
      const r = JSON.parse(line.slice('KOVARI-TEST '.length));
      if (r.phase === name) final = r;
      onReport?.(r);
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 120_000);
    child.on('close', (code) => {
      clearTimeout(timer);
      if (code !== 0 || !final) reject(new Error(`exit ${code}, report ${JSON.stringify(final)}\n${stderr}`));
      else resolve(final);
    });
  });
}

test('a backup written into Documents by the window is restored there after the data was erased', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-backup-window-'));
  try {
    const first = await runWindow(home, 'first', firstPhase);
    assert.equal(first.failure, undefined);
    const folder = path.join(home, 'Documents', 'KOVARI Trelix');
    const files = readdirSync(folder).filter((f) => /^tlx-sauvegarde-\d{13}\.kovari\.json$/.test(f));
    assert.equal(files.length, 1);
    const file = path.join(folder, files[0]);
    assert.equal(first.notice, `Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : ${file}`);

    const fileText = readFileSync(file, 'utf8');
    const envelope = JSON.parse(fileText);
    assert.deepEqual(Object.keys(envelope), ['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    assert.equal(fileText, JSON.stringify(envelope, null, 2));
    const python = spawnSync('python3', [independent, 'decrypt'], { input: JSON.stringify({ phrase: PHRASE, file: fileText }), encoding: 'utf8' });
    assert.equal(python.status, 0, python.stderr);
    const plaintext = JSON.parse(python.stdout);
    const tables = ['fiches_reparations', 'baremes_electro', 'stocks_composants', 'clients_fournisseurs', 'caisse_electro'];
    assert.equal(tables.reduce((n, t) => n + plaintext[t].length, 0), 15);
    assert.ok(plaintext.fiches_reparations.every((r) => r.est_exemple === true));

    const second = await runWindow(home, 'second', secondPhase(files[0], fileText), (r) => {
      if (r.phase === 'dialog' && artifacts) {
        mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'host-window-restauration.png')]);
      }
    });
    assert.equal(second.failure, undefined);
    assert.equal(second.wrongPhrase, 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    assert.equal(second.notice, 'Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
    assert.equal(second.dialogClosed, true);
    assert.ok(existsSync(file));
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

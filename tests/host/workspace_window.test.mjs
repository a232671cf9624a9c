// The module workspace in the real program (test build with the script hook)
// under Xvfb: a repair ticket created through the screen survives a restart;
// then the program is killed (SIGKILL) in the middle of a burst of 200 saves,
// and after a restart every save the screen confirmed is there and the audit
// journal's SHA-256 chain verifies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { pageHelpers } from './page_helpers.mjs';
import { startWindow } from './window_process.mjs';

const program = process.env.KOVARI_TESTHOOK;
const PIN = '246810';
const BURST = 200;

// Runs inside the page at document start; drives the screens as a user would
// (values typed into the inputs, buttons clicked) and reports through "kovariTest".
const pageScript = (phase) => `
(() => {
  const PHASE = ${JSON.stringify(phase)};
${pageHelpers()}
  const field = (key) => document.getElementById('kovari-champ-' + key);
  const unlock = async () => {
    const pin = await waitFor(() => byLabel('Code PIN (6 chiffres) *'), 'écran de verrouillage');
    type(pin, '${PIN}');
    await click("Déverrouiller l'application");
  };
  const openModule1 = async () => {
    await waitFor(() => document.querySelector('.kovari-acces-module'), 'tableau de bord', 60000);
    document.querySelector('.kovari-acces-module').click();
    await waitFor(() => document.querySelector('[data-testid="ligne-entete"]'), 'liste du module');
  };
  const createTicket = async (client) => {
    await click('Ajouter Fiche dépannage');
    await waitFor(() => field('nom_client'), 'formulaire');
    type(field('nom_client'), client);
    type(field('quantite'), '1');
    type(field('prix_unitaire'), '45000');
    type(field('montant_verse'), '20000');
    await click('Enregistrer');
    await waitFor(() => notice() === 'Enregistrement créé avec succès.' && document.querySelector('[data-testid="ligne-entete"]'), 'enregistrement confirmé');
    button('Fermer le message')?.click();
  };
  addEventListener('DOMContentLoaded', async () => {
    try {
      if (PHASE === 'create') {
        const pin = await waitFor(() => byLabel('Code PIN personnel (6 chiffres) *'), 'installation', 60000);
        type(pin, '${PIN}');
        await click('Créer le compte et démarrer');
        await openModule1();
        await createTicket('Mme Fenêtre Réelle (TV 55 pouces)');
        report({ phase: PHASE, records: await readAll('fiches_reparations') });
      } else if (PHASE === 'burst') {
        await unlock();
        await openModule1();
        const shown = await waitFor(() => [...document.querySelectorAll('.kovari-ws-table tbody td')]
          .some((td) => td.textContent.includes('Mme Fenêtre Réelle')), 'ticket dans la liste');
        report({ phase: PHASE, shown });
        for (let i = 0; i < ${BURST}; i++) {
          await createTicket('Rafale ' + i);
          report({ confirmed: 'Rafale ' + i });
        }
        report({ phase: PHASE, finished: true });
      } else {
        report({ phase: PHASE, records: await readAll('fiches_reparations'), journal: await readAll('journal') });
      }
    } catch (e) {
      report({ phase: PHASE, failure: String(e && e.message || e) });
    }
    if (PHASE !== 'burst') setTimeout(() => window.webkit.messageHandlers.kovariTest.postMessage('quit'), 300);
  });
})();
`;

/** Starts the program with a phase script; onReport may return 'kill' to end it with SIGKILL. */
function runWindow(home, phase, onReport) {
  const scriptFile = path.join(home, `${phase}.js`);
  writeFileSync(scriptFile, pageScript(phase));
  return new Promise((resolve, reject) => {
    const child = startWindow(program, home, scriptFile);
    const reports = [];
    let stderr = '';
    let killed = false;
    child.stderr.on('data', (d) => (stderr += d));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (!line.startsWith('KOVARI-TEST ')) return;
      const r = JSON.parse(line.slice('KOVARI-TEST '.length));
      reports.push(r);
      if (!killed && onReport?.(r, reports) === 'kill') {
        killed = true;
        child.kill('SIGKILL');
      }
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 240_000);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (killed && signal === 'SIGKILL') resolve(reports);
      else if (code !== 0) reject(new Error(`exit ${code} ${signal ?? ''}, reports ${JSON.stringify(reports).slice(0, 2000)}\n${stderr}`));
      else resolve(reports);
    });
  });
}

/** Checks the SHA-256 chain of journal entries, in chain order (instant, then id). */
function chainBreak(entries) {
  const sorted = [...entries].sort((a, b) => (a.horodatage < b.horodatage ? -1 : a.horodatage > b.horodatage ? 1 : a.id < b.id ? -1 : 1));
  let previous = '0'.repeat(64);
  for (let i = 0; i < sorted.length; i++) {
    const e = sorted[i];
    if (e.hash_precedent !== previous) return i;
    const text = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].map((v) => (v ?? '') + '').join('|');
    const hash = createHash('sha256').update(text, 'utf8').digest('hex');
    if (hash !== e.hash_courant) return i;
    previous = hash;
  }
  return -1;
}

test('a ticket survives a restart, and confirmed saves survive a kill -9 in a burst of 200', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-workspace-window-'));
  try {
    const [created] = await runWindow(home, 'create');
    assert.equal(created.failure, undefined, created.failure);
    assert.equal(created.records.length, 1);
    const ticket = created.records[0];
    assert.equal(ticket.nom_client, 'Mme Fenêtre Réelle (TV 55 pouces)');
    assert.equal(ticket.montant_total, 45000);
    assert.equal(ticket.reste_a_payer, 25000);

    // Killed at a moment that depends on the run: somewhere in the burst.
    const killAt = 20 + Math.floor(Math.random() * 60);
    const burst = await runWindow(home, 'burst', (r, all) => {
      if (r.failure) return 'kill';
      return all.filter((x) => x.confirmed).length >= killAt ? 'kill' : undefined;
    });
    const failure = burst.find((r) => r.failure);
    assert.equal(failure, undefined, failure?.failure);
    assert.equal(burst[0].shown, true, 'the ticket created before the restart is listed');
    const confirmed = burst.filter((r) => r.confirmed).map((r) => r.confirmed);
    assert.ok(confirmed.length >= killAt, `${confirmed.length} confirmed saves before the kill`);
    assert.ok(!burst.some((r) => r.finished), 'the program was killed during the burst');

    const [after] = await runWindow(home, 'verify');
    assert.equal(after.failure, undefined, after.failure);
    const names = new Set(after.records.map((r) => r.nom_client));
    assert.ok(names.has(ticket.nom_client));
    for (const name of confirmed) assert.ok(names.has(name), `${name} was confirmed and must be stored`);
    // A save is one transaction: every stored ticket has its journal entry and no entry points to a missing ticket.
    const created_ = after.journal.filter((e) => e.action === 'CREATION' && e.cible.startsWith('fiches_reparations:'));
    assert.deepEqual(created_.map((e) => e.cible.split(':')[1]).sort(), after.records.map((r) => r.id).sort());
    assert.equal(chainBreak(after.journal), -1, 'the journal chain verifies');
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

// Documents in the real program (test build with the script hook) under Xvfb:
// "Exporter PDF" on a record writes an A4 PDF into the documents folder through
// the native command, and "Imprimer" reaches the web view's print request (the
// hook reports it in place of the system's dialog).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { pageHelpers } from './page_helpers.mjs';
import { startWindow } from './window_process.mjs';

const program = process.env.KOVARI_TESTHOOK;

const pageScript = `
(() => {
${pageHelpers({ waitMs: 30000 })}
  addEventListener('DOMContentLoaded', async () => {
    try {
      type(await waitFor(() => byLabel('Code PIN personnel (6 chiffres) *'), 'installation', 60000), '135790');
      await click('Créer le compte et démarrer');
      await click('Charger des exemples (5 modules)');
      await waitFor(() => /[1-9]/.test(document.querySelector('[data-testid="total-enregistrements"]')?.textContent ?? ''), 'exemples chargés', 60000);
      document.querySelector('.kovari-acces-module').click();
      await waitFor(() => document.querySelector('[data-testid="ligne-entete"]'), 'liste du module');
      await click('Ouvrir');
      await click('Exporter PDF');
      const saved = await waitFor(() => notice().startsWith('Fichier enregistré dans : ') && notice(), 'export', 60000);
      report({ saved });
      await click('Imprimer');
      const printed = await waitFor(() => notice().includes("Aperçu d'impression A4 envoyé vers l'imprimante.") && notice(), 'impression');
      report({ printed, frames: document.querySelectorAll('iframe.kovari-cadre-impression').length });
    } catch (e) {
      report({ failure: String(e && e.message || e), buttons: [...document.querySelectorAll('button')].map((b) => b.textContent.trim()).filter(Boolean).slice(0, 80), width: innerWidth });
    }
    setTimeout(() => window.webkit.messageHandlers.kovariTest.postMessage('quit'), 500);
  });
})();
`;

test('"Exporter PDF" writes an A4 PDF into the documents folder; "Imprimer" reaches the print request', { timeout: 300_000 }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-documents-window-'));
  try {
    const scriptFile = path.join(home, 'documents.js');
    writeFileSync(scriptFile, pageScript);
    const reports = await new Promise((resolve, reject) => {
      const child = startWindow(program, home, scriptFile);
      const lines = [];
      let stderr = '';
      child.stderr.on('data', (d) => (stderr += d));
      readline.createInterface({ input: child.stdout }).on('line', (line) => {
        if (line.startsWith('KOVARI-TEST ')) lines.push(JSON.parse(line.slice('KOVARI-TEST '.length)));
      });
      const timer = setTimeout(() => child.kill('SIGKILL'), 240_000);
      child.on('close', (code, signal) => {
        clearTimeout(timer);
        if (code !== 0) reject(new Error(`exit ${code} ${signal ?? ''}: ${JSON.stringify(lines)}\n${stderr}`));
        else resolve(lines);
      });
    });
    const failure = reports.find((r) => r.failure);
    assert.equal(failure, undefined, JSON.stringify(failure));

    const saved = reports.find((r) => r.saved)?.saved ?? '';
    const match = /^Fichier enregistré dans : (.+\.pdf) \(Portrait \(A4 vertical\)\)$/.exec(saved);
    assert.ok(match, saved);
    const file = match[1];
    assert.ok(file.startsWith(home), `${file} is under the test's home`);
    assert.match(path.basename(path.dirname(file)), /^KOVARI Trelix$/);
    assert.ok(existsSync(file));
    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    assert.match(info, /Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    assert.match(info, /Title:\s+Fiche dépannage/);

    // The print request reached the shell, from the print frame.
    const printIndex = reports.findIndex((r) => r.impression === true);
    assert.ok(printIndex >= 0, `no print request among ${JSON.stringify(reports)}`);
    const printed = reports.find((r) => r.printed);
    assert.ok(printed, 'the print notice was shown');
    assert.equal(printed.frames, 1, 'the print frame stays while the job may still read it');
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

// Benchmark of the dashboard's day in Debian's Chromium (run: node e2e/dashboard.bench.mjs [rounds]
// after the UI is built). 20 000 repair tickets and 20 000 cash entries are written into the
// database; each round reloads the page and reads the dashboard's own marks:
//  - the store read of the two registers (from the start of the read to its end);
//  - the figures on screen (from the end of the read to the commit of the figures).
// Prints the medians. The machine is shared: read the figures as orders of size.
import { launchChromium, serveDist } from './support.mjs';
import { nouvellePage, premierDemarrage, TAILLES } from './shell-support.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const N = 20_000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serveDist();
const browser = await launchChromium();
const lecture = [];
const affichage = [];
const calcul = [];
const attente = [];
try {
  const { context, page } = await nouvellePage(browser, TAILLES.bureau);
  await premierDemarrage(page, server.url);
  await page.evaluate(async (n) => {
    const modes = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement bancaire'];
    const statuts = [
      'Déposé / En diagnostic',
      'Devis validé / En réparation',
      'Testé & Prêt au retrait',
      'Retiré, Garanti & Soldé',
    ];
    const jour = (i) => `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/2026`;
    const env = (i, p) => ({
      id: `${p}-${i}`,
      op_uuid: `op-${p}-${i}`,
      version_enregistrement: 1,
      cree_le: '2026-12-01T08:00:00.000Z',
      modifie_le: '2026-12-01T08:00:00.000Z',
      est_exemple: false,
      est_formation: false,
    });
    const tickets = Array.from({ length: n }, (_, i) => ({
      ...env(i, 't'),
      numero_ticket: `TLX-TK-${i}`,
      date_depot: jour(i),
      date_retrait: jour(i + 3),
      date_pret: i % 3 ? jour(i + 2) : '',
      nom_client: `Client ${i}`,
      appareil_modele: 'Téléviseur LED / Smart TV',
      panne_constatee: 'Rétroéclairage LED / Écran / Son',
      quantite: 1,
      prix_unitaire: 10000 + i,
      montant_total: 10000 + i,
      montant_verse: i % 2 ? 5000 : '2 000',
      reste_a_payer: 5000 + i,
      mode_paiement: modes[i % 6],
      statut: statuts[i % 4],
      observations: `Série SN-${i}`,
    }));
    const caisse = Array.from({ length: n }, (_, i) => ({
      ...env(i, 'c'),
      numero_piece: `CAI-${i}`,
      date_operation: jour(i),
      type_operation: 'Frais diagnostic & petit dépannage rapide',
      libelle_operation: `Opération ${i}`,
      mode_paiement: modes[i % 6],
      montant_entree: i % 2 ? 1500 : 0,
      montant_sortie: i % 2 ? 0 : 700,
      statut: 'Validé',
      observations: '',
    }));
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('kovari_com_kovari_trelix');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction(['fiches_reparations', 'caisse_electro'], 'readwrite');
        for (const r of tickets) tx.objectStore('fiches_reparations').put(r);
        for (const r of caisse) tx.objectStore('caisse_electro').put(r);
        tx.oncomplete = () => {
          open.result.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
    });
  }, N);
  for (let round = 0; round < ROUNDS; round++) {
    await page.reload();
    await page
      .waitForFunction(() => performance.getEntriesByName('kovari-jour-affiche').length > 0, null, { timeout: 120_000 })
      .catch(async (e) => {
        await page.screenshot({ path: '/tmp/dash-bench-fail.png' });
        throw e;
      });
    const m = await page.evaluate(() => {
      const t = (nom) => performance.getEntriesByName(nom).at(-1).startTime;
      return {
        lecture: t('kovari-jour-lecture-fin') - t('kovari-jour-lecture'),
        affichage: t('kovari-jour-affiche') - t('kovari-jour-lecture-fin'),
        calcul: t('kovari-jour-calcule') - t('kovari-jour-calcul'),
        attente: t('kovari-jour-calcul') - t('kovari-jour-lecture-fin'),
      };
    });
    lecture.push(Math.round(m.lecture));
    affichage.push(Math.round(m.affichage));
    calcul.push(Math.round(m.calcul));
    attente.push(Math.round(m.attente));
  }
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
console.log(
  JSON.stringify(
    {
      rounds: ROUNDS,
      enregistrements: { tickets: N, caisse: N },
      lectureMagasinMs: { median: median(lecture), tous: lecture },
      chiffresAffichesApresLectureMs: { median: median(affichage), tous: affichage },
      dontCalculMs: { median: median(calcul), tous: calcul },
      dontAttenteAvantCalculMs: { median: median(attente), tous: attente },
    },
    null,
    2,
  ),
);

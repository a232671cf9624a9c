// The shell around the backup and the exchanges: the restored profile and
// counts reach the screens, and the back chain closes the backup dialog and
// empties the conflict queue.
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db, KovariDatabase } from '../data/db';
import { loadExampleRecords } from '../data/recordStore';
import { createBackupFile } from '../exchange/backup';
import { createPacketFile } from '../exchange/packet';
import { startSignedInOwner } from '../test/signedInOwner';
import App from './App';

beforeEach(() => startSignedInOwner({ structure: { nomOrganisme: 'Atelier', paysCode: 'CG' } }));
afterEach(() => cleanup());

const textOf = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
const back = () => act(() => void window.dispatchEvent(new Event('kovari-back')));

async function start() {
  render(<App />);
  await screen.findByRole('heading', { name: /^Tableau de bord/ });
}

describe('backup and exchanges in the shell', { timeout: 30_000 }, () => {
  it('restores the profile over its defaults and refreshes the counts', async () => {
    await loadExampleRecords('patron');
    const file = await createBackupFile({ nomOrganisme: 'Atelier Restauré', paysCode: 'CD' }, 'phrase-ok');
    await db.fiches_reparations.clear();
    await start();
    expect(screen.getByTestId('total-enregistrements')).toHaveTextContent('12');

    await userEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Paramètres' }));
    const choice = new File([textOf(file.contenu)], file.nomFichier, { type: 'application/json' });
    await userEvent.upload(screen.getByLabelText('Restaurer sauvegarde'), choice);
    const dialog = await screen.findByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    // The back request closes the dialog without doing anything.
    back();
    expect(screen.queryByRole('dialog')).toBeNull();

    await userEvent.upload(screen.getByLabelText('Restaurer sauvegarde'), choice);
    await userEvent.type(await screen.findByLabelText('Phrase secrète *'), 'phrase-ok');
    await userEvent.click(screen.getByRole('button', { name: 'Déchiffrer et restaurer' }));
    await screen.findByText('Sauvegarde restaurée : 5 module(s), 15 fiche(s).', {}, { timeout: 15_000 });
    expect(dialog).not.toBeInTheDocument();
    // Restored name and country, defaults for what the backup did not hold.
    expect(screen.getByLabelText('Entreprise *')).toHaveValue('Atelier Restauré');
    expect(screen.getByLabelText('Pays & devise')).toHaveValue('CD');
    expect(screen.getByLabelText('Ville signature')).toHaveValue('Brazzaville');
    await userEvent.click(
      within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', {
        name: 'Accueil',
      }),
    );
    await waitFor(() => expect(screen.getByTestId('total-enregistrements')).toHaveTextContent('15'));
  });

  it('queues packet conflicts over every screen; back empties the queue, a resolution reports on the team screen', async () => {
    const other = new KovariDatabase('autre-appareil');
    try {
      await loadExampleRecords('patron');
      // The other device holds the same records, as after an earlier exchange.
      await other.open();
      await other.fiches_reparations.bulkPut(await db.fiches_reparations.toArray());
      for (const [base, name] of [
        [db, 'Ici'],
        [other, 'Là-bas'],
      ] as const) {
        for (const id of ['ex-module1-1', 'ex-module1-2']) {
          const r = (await base.fiches_reparations.get(id))!;
          await base.fiches_reparations.put({ ...r, nom_client: name, version_enregistrement: 2 });
        }
      }
      const packet = await createPacketFile(other);
      await start();
      await userEvent.click(
        within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', {
          name: 'Équipe',
        }),
      );
      const choice = new File([textOf(packet.contenu)], packet.nomFichier, { type: 'application/json' });
      await userEvent.upload(screen.getByLabelText('Importer paquet sync (.json)'), choice);
      await screen.findByText(
        'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.',
        {},
        { timeout: 10_000 },
      );
      expect(
        await screen.findByRole('heading', { name: 'Conflit de synchronisation (2 restants)' }),
      ).toBeInTheDocument();

      back();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect((await db.fiches_reparations.get('ex-module1-1'))?.nom_client).toBe('Ici');

      await userEvent.upload(screen.getByLabelText('Importer paquet sync (.json)'), choice);
      await userEvent.click(
        await screen.findByRole('button', { name: 'Prendre la version distante' }, { timeout: 10_000 }),
      );
      await screen.findByRole('heading', { name: 'Conflit de synchronisation (1 restant)' }, { timeout: 10_000 });
      expect(screen.getByRole('status')).toHaveTextContent(
        'Conflit résolu sur ex-module1 (version distante appliquée).',
      );
      expect(await db.fiches_reparations.get('ex-module1-1')).toMatchObject({
        nom_client: 'Là-bas',
        version_enregistrement: 3,
      });
      const last = (await db.journal.orderBy('horodatage').toArray()).at(-1);
      expect(last).toMatchObject({ utilisateur: 'patron', action: 'CONFLIT_RESOLU_DISTANT', details: 'version=3' });
    } finally {
      other.close();
      await other.delete();
    }
  });
});

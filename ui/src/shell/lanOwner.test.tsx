import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db, type Account } from '../data/db';
import { installHost, removeHost, type Host } from '../lan/owner/fakeHost.test-util';
import { startSignedInOwner } from '../test/signedInOwner';
import App from './App';

async function open(ecran: string | RegExp) {
  render(<App />);
  await screen.findByRole('heading', { name: /^Tableau de bord/ });
  const side = screen.getByRole('navigation', { name: 'Navigation principale' });
  await userEvent.click(within(side).getByRole('button', { name: ecran }));
}

let host: Host;
beforeEach(async () => {
  await startSignedInOwner();
  host = installHost();
});
afterEach(() => {
  cleanup();
  removeHost();
});

describe("LAN sharing on the owner's window", () => {
  it('starts from the team screen, links invitations to the server and pushes the new account', async () => {
    await open('Équipe');
    expect(screen.getByText('Serveur Wi-Fi arrêté')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Activer le partage Wi-Fi local' }));
    await screen.findByText(
      "Partage Wi-Fi local actif sur http://192.168.1.20:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    );
    expect(screen.getByText('Actif · http://192.168.1.20:47820')).toBeInTheDocument();
    expect(screen.getByText('Appareils secondaires connectés (0)')).toBeInTheDocument();
    expect(screen.getByText(/^Aucun collaborateur connecté pour le moment\./)).toBeInTheDocument();

    await userEvent.type(screen.getByLabelText('Nom complet *'), 'Ama Kouassi');
    await userEvent.type(screen.getByLabelText('Identifiant *'), 'ama');
    await userEvent.type(screen.getByLabelText('Mot de passe *'), 'initial1');
    await userEvent.type(screen.getByLabelText('PIN (6 chiffres) *'), '135790');
    await userEvent.click(screen.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }));
    const link = await screen.findByText(/^http:\/\/192\.168\.1\.20:47820\/rejoindre-equipe\?invite=\d{6}$/);
    const code = link.textContent.slice(-6);
    await waitFor(() => {
      const pushed = host.snapshots.at(-1) as { comptes: Account[]; invitations: { code: string }[] };
      expect(pushed.comptes.map((c) => c.identifiant)).toContain('ama');
      expect(pushed.invitations.map((i) => i.code)).toContain(code);
    });

    await userEvent.click(screen.getByRole('button', { name: 'Arrêter le partage Wi-Fi' }));
    await screen.findByText('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
    expect(screen.queryByText(/^Appareils secondaires connectés/)).toBeNull();
  });

  it('reads a running server at start, lists its devices and revokes one', async () => {
    host.actif = true;
    const activity = new Date(2026, 11, 13, 9, 5, 7).getTime();
    host.sessions = [
      {
        token: '0123456789abcdef',
        identifiant: 'ama',
        nom_complet: 'Ama Kouassi',
        role: 'gestionnaire',
        device_label: 'Android · Chrome',
        derniere_activite_ms: activity,
      },
    ];
    await open('Équipe');
    const box = screen.getByText('Appareils secondaires connectés (1)').parentElement!;
    const line = within(box).getAllByRole('row')[1];
    expect(
      within(line)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual(['Ama Kouassi (ama)', 'Gestionnaire', 'Android · Chrome', '09:05:07', 'Révoquer cet appareil']);
    await userEvent.click(within(line).getByRole('button', { name: 'Révoquer cet appareil' }));
    await screen.findByText('Appareil « ama (Android · Chrome) » déconnecté et révoqué immédiatement.');
    expect(host.revoques).toEqual(['0123456789abcdef']);
    expect(screen.getByText('Appareils secondaires connectés (0)')).toBeInTheDocument();
  });

  it('offers again at start a conflict of a collected change left unsettled, and writes the choice', async () => {
    const local = {
      id: 'r-9',
      op_uuid: 'o-m',
      nom_client: 'Version du maître',
      version_enregistrement: 4,
      cree_le: '',
      modifie_le: '',
      est_exemple: false,
      est_formation: false,
    };
    await db.table('fiches_reparations').put(local);
    const remote = { ...local, op_uuid: 'o-c', nom_client: 'Version de Ama', version_enregistrement: 5 };
    await db.meta.put({
      cle: 'conflits_wifi_collectes',
      valeur: [
        { table: 'fiches_reparations', id: 'r-9', local, distant: remote, source: 'wifi-collecte', utilisateur: 'ama' },
      ],
    });
    render(<App />);
    const dialog = await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    expect(within(dialog).getByText("Conflit Wi-Fi (modification d'un collaborateur)")).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Prendre la version distante' }));
    await waitFor(() =>
      expect(screen.queryByRole('dialog', { name: 'Résolution de conflit de synchronisation' })).toBeNull(),
    );
    expect(await db.table('fiches_reparations').get('r-9')).toMatchObject({
      nom_client: 'Version de Ama',
      version_enregistrement: 6,
    });
    await waitFor(async () => expect((await db.meta.get('conflits_wifi_collectes'))?.valeur).toEqual([]));
  });

  it("shows a collaborator's change in the open module list within the 2-second cycle", async () => {
    host.actif = true;
    await open(/^Fiches dépannages/);
    await screen.findByText(/Aucun|Aucune/);
    host.file = [
      {
        op_uuid: 'op-1',
        type: 'upsert',
        table: 'fiches_reparations',
        record: { id: 'r-1', op_uuid: 'op-1', nom_client: 'Client du téléphone', version_enregistrement: 1 },
        utilisateur: 'ama',
      },
    ];
    expect(await screen.findByText('Client du téléphone', {}, { timeout: 4000 })).toBeInTheDocument();
    expect(await db.table('fiches_reparations').get('r-1')).toMatchObject({ nom_client: 'Client du téléphone' });
  });
});

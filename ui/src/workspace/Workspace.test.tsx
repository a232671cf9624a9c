import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computeFields, moduleById, type RecordValues } from '../data/catalogue';
import { clearAllTables, db } from '../data/db';
import type { RemoteChange, RemoteResult } from '../contracts/remoteChange';
import { BACK_MODULE_EVENT } from '../contracts/backEvents';
import { resetListMemory, Workspace, type WorkspaceSignals } from './Workspace';

const m1 = moduleById('module1')!;

function signals(): WorkspaceSignals & { views: string[]; changes: number } {
  const s = {
    views: [] as string[],
    changes: 0,
    unsavedChanges: vi.fn(),
    subView: (v: string) => void s.views.push(v),
    dataChanged: () => void (s.changes += 1),
  };
  return s;
}

const remote = (n: number, over: RecordValues = {}): RecordValues => ({
  ...computeFields(m1, {
    numero_ticket: `TLX-TK-90${n}`,
    date_depot: '01/12/2026',
    date_retrait: '05/12/2026',
    nom_client: `Distant ${n}`,
    appareil_modele: 'Téléviseur LED / Smart TV',
    panne_constatee: 'Carte alimentation / Court-circuit',
    mode_paiement: 'Espèces',
    quantite: 1,
    prix_unitaire: 1000,
    montant_verse: 0,
    statut: 'Déposé / En diagnostic',
  }),
  id: `r${n}`,
  op_uuid: `op-r${n}`,
  version_enregistrement: 3,
  cree_le: '2026-12-01T00:00:00.000Z',
  modifie_le: `2026-12-01T00:00:0${n}.000Z`,
  est_exemple: false,
  est_formation: false,
  ...over,
});

/** Cancels like the shell's back chain: true when the workspace consumed the request. */
function back(): boolean {
  let consumed = false;
  act(() => {
    consumed = !window.dispatchEvent(new Event(BACK_MODULE_EVENT, { cancelable: true }));
  });
  return consumed;
}

afterEach(cleanup);

beforeEach(async () => {
  await clearAllTables();
  resetListMemory();
  localStorage.clear();
});

describe('workspace on a collaborator device', () => {
  function renderCollaborator(answer: RemoteResult) {
    const sent: RemoteChange[] = [];
    const sig = signals();
    const tables = { fiches_reparations: [remote(1), remote(2), remote(3, { est_formation: true })] };
    render(
      <Workspace
        module={m1}
        user="collab"
        canWrite
        canDelete
        currency="FCFA"
        organisationName="Atelier"
        training={false}
        phone={false}
        remoteTables={tables}
        sink={async (c) => {
          sent.push(c);
          return answer;
        }}
        signals={sig}
      />,
    );
    return { sent, sig };
  }

  it("lists the owner's records (never training ones), and saves an edit through the sink", async () => {
    const { sent, sig } = renderCollaborator({ ok: true, horsLigne: true });
    await screen.findByText('2 éléments');
    expect(screen.queryByText('TLX-TK-903')).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: 'Modifier' })[0]);
    await screen.findByRole('heading', { name: 'Modifier — Fiche dépannage' });
    fireEvent.change(document.getElementById('kovari-champ-nom_client')!, { target: { value: 'Distant modifié' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await screen.findByText('Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.');
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ type: 'upsert', table: 'fiches_reparations', base_version: 3 });
    expect((sent[0] as Extract<RemoteChange, { type: 'upsert' }>).record).toMatchObject({
      id: 'r2',
      nom_client: 'Distant modifié',
      version_enregistrement: 4,
      est_exemple: false,
    });
    expect(await db.fiches_reparations.count()).toBe(0);
    expect(sig.changes).toBe(1);
  });

  it('says that deletes are queued when the owner cannot be reached', async () => {
    const { sent } = renderCollaborator({ ok: true, horsLigne: true });
    await screen.findByText('2 éléments');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Tout sélectionner' }));
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer (2)' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Confirmer la suppression' }));
    await screen.findByText('Hors ligne : 2 suppression(s) mise(s) en attente de synchronisation.');
    expect(sent.map((c) => c.type)).toEqual(['delete', 'delete']);
    expect(screen.queryByText(/définitivement/)).toBeNull();
  });

  it('shows the refusal of the owner and keeps the form open', async () => {
    renderCollaborator({ ok: false, message: 'Action refusée pour votre rôle.' });
    await screen.findByText('2 éléments');
    fireEvent.click(screen.getAllByRole('button', { name: 'Modifier' })[0]);
    fireEvent.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    await screen.findByText('Action refusée pour votre rôle.');
    expect(screen.getByRole('heading', { name: 'Modifier — Fiche dépannage' })).toBeInTheDocument();
  });
});

describe('back request', () => {
  it('closes the innermost layer first and leaves the plain list to the shell', async () => {
    const sig = signals();
    render(
      <Workspace
        module={m1}
        user="u"
        canWrite
        canDelete
        currency="FCFA"
        organisationName="A"
        training={false}
        phone={false}
        signals={sig}
      />,
    );
    await screen.findByText(`Aucun élément enregistré dans ${m1.nom}.`);
    expect(back()).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Créer le premier élément' }));
    await screen.findByRole('heading', { name: 'Nouveau — Fiche dépannage' });
    fireEvent.change(document.getElementById('kovari-champ-nom_client')!, { target: { value: 'X' } });
    await waitFor(() => expect(sig.unsavedChanges).toHaveBeenLastCalledWith(true));
    // Dirty form: the request opens the dialog, a second one closes the dialog, not the form.
    expect(back()).toBe(true);
    screen.getByRole('dialog', { name: 'Modifications non enregistrées' });
    expect(back()).toBe(true);
    expect(screen.queryByRole('dialog')).toBeNull();
    screen.getByRole('heading', { name: 'Nouveau — Fiche dépannage' });
    expect(back()).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Abandonner' }));
    await screen.findByText(`Aucun élément enregistré dans ${m1.nom}.`);
    expect(sig.views).toEqual(['liste', 'formulaire', 'liste']);
    expect(back()).toBe(false);
  });

  it('a double submit creates one record', async () => {
    const sig = signals();
    render(
      <Workspace
        module={m1}
        user="u"
        canWrite
        canDelete
        currency="FCFA"
        organisationName="A"
        training={false}
        phone={false}
        signals={sig}
      />,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Créer le premier élément' }));
    for (const [k, v] of [
      ['nom_client', 'Double'],
      ['quantite', '1'],
      ['prix_unitaire', '1'],
      ['montant_verse', '0'],
    ]) {
      fireEvent.change(document.getElementById(`kovari-champ-${k}`)!, { target: { value: v } });
    }
    const submit = screen.getByRole('button', { name: 'Enregistrer' });
    fireEvent.click(submit);
    fireEvent.click(submit);
    await screen.findByText('Enregistrement créé avec succès.');
    expect(await db.fiches_reparations.count()).toBe(1);
    expect(sig.changes).toBe(1);
  });
});

describe('a failed read of the store', () => {
  it('is said as such, not shown as an empty register, and can be tried again', async () => {
    const store = await import('../data/recordStore');
    const read = vi.spyOn(store, 'readRecordsForList').mockRejectedValueOnce(new Error('base indisponible'));
    render(
      <Workspace
        module={m1}
        user="u"
        canWrite
        canDelete
        currency="FCFA"
        organisationName="A"
        training={false}
        phone={false}
        signals={signals()}
      />,
    );
    await screen.findByText(/^Lecture des données locales impossible/);
    expect(screen.queryByText(/^Aucun élément enregistré/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    await screen.findByText(`Aucun élément enregistré dans ${m1.nom}.`);
    expect(read).toHaveBeenCalledTimes(2);
    read.mockRestore();
  });
});

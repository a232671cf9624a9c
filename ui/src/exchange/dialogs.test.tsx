import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllTables, db, type ModuleRecord } from '../data/db';
import type { RestoreResult } from '../data/recordStore';
import { decryptBackup } from './backup';
import {
  BackupDialog,
  ERROR_CONFIRMATION,
  ERROR_DIALOG_PHRASE,
  ERROR_RESTORE,
  type OpenBackupDialog,
} from './BackupDialog';
import { ConflictDialog, useConflictQueue } from './ConflictDialog';
import type { ConflictChoice, ConflictItem } from './conflicts';
import type { saveFile } from '../host/saveFile';

beforeEach(async () => {
  await clearAllTables();
});
afterEach(() => cleanup());

const rec = (id: string, extra: Record<string, unknown>): ModuleRecord => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 2,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: '2026-01-02T00:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  ...extra,
});

function openBackup(dialogue: OpenBackupDialog, saved = true) {
  const fichiers: Array<{ nom: string; type: string; texte: string }> = [];
  const enregistrer: typeof saveFile = async (nom, type, contenu) => {
    const octets = typeof contenu === 'string' ? Buffer.from(contenu, 'base64') : contenu;
    fichiers.push({ nom, type, texte: new TextDecoder().decode(octets) });
    return saved
      ? { ok: true, chemin: `/docs/${nom}`, message: `Fichier enregistré dans : /docs/${nom}` }
      : { ok: false, chemin: '', message: "Échec d'enregistrement Windows : disque plein" };
  };
  const fermer = vi.fn();
  const exporte = vi.fn();
  const restaure = vi.fn(async (_r: RestoreResult) => undefined);
  render(
    <BackupDialog
      dialogue={dialogue}
      profil={{ nomOrganisme: 'Atelier Lumière' }}
      utilisateur="patron"
      enregistrer={enregistrer}
      fermer={fermer}
      exporte={exporte}
      restaure={restaure}
    />,
  );
  return { fichiers, fermer, exporte, restaure };
}

const dialog = () => screen.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });

// Each export or restore runs 600 000 PBKDF2 rounds.
describe('backup dialog', { timeout: 30_000 }, () => {
  it('exports only when the phrase is long enough and typed the same twice', async () => {
    await db.fiches_reparations.put(rec('f1', { nom_client: 'Awa' }));
    const { fichiers, fermer, exporte } = openBackup({ mode: 'export' });
    expect(within(dialog()).getByRole('heading')).toHaveTextContent('Exporter une sauvegarde chiffrée');
    const phrase = screen.getByLabelText('Phrase secrète *');
    const confirmation = screen.getByLabelText('Confirmer la phrase secrète *');
    expect(phrase).toHaveAttribute('type', 'password');
    expect(phrase).toHaveAttribute('placeholder', '6 caractères minimum');
    const valider = screen.getByRole('button', { name: 'Chiffrer et enregistrer' });

    await userEvent.type(phrase, 'court');
    await userEvent.type(confirmation, 'court');
    await userEvent.click(valider);
    expect(screen.getByRole('alert')).toHaveTextContent(ERROR_DIALOG_PHRASE);
    await userEvent.type(phrase, 'e-phrase');
    expect(screen.queryByRole('alert')).toBeNull();

    // One slip of the finger: refused instead of writing a file nobody can open.
    await userEvent.type(confirmation, 'e-phrasf');
    await userEvent.click(valider);
    expect(screen.getByRole('alert')).toHaveTextContent(ERROR_CONFIRMATION);
    expect(fichiers).toEqual([]);

    await userEvent.clear(confirmation);
    await userEvent.type(confirmation, 'courte-phrase');
    await userEvent.click(valider);
    await waitFor(() => expect(exporte).toHaveBeenCalled(), { timeout: 15_000 });
    expect(fermer).toHaveBeenCalled();
    expect(fichiers).toHaveLength(1);
    expect(fichiers[0].nom).toMatch(/^tlx-sauvegarde-\d+\.kovari\.json$/);
    expect(fichiers[0].type).toBe('application/json');
    expect(exporte).toHaveBeenCalledWith(
      `Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /docs/${fichiers[0].nom}`,
    );
    const envelope = JSON.parse(fichiers[0].texte);
    const plaintext = (await decryptBackup(envelope, 'courte-phrase')) as Record<string, unknown>;
    expect(plaintext.structure).toEqual({ nomOrganisme: 'Atelier Lumière' });
    expect(plaintext.fiches_reparations).toEqual([rec('f1', { nom_client: 'Awa' })]);
  });

  it('shows the save message alone when saving failed', async () => {
    const { exporte } = openBackup({ mode: 'export' }, false);
    await userEvent.type(screen.getByLabelText('Phrase secrète *'), 'phrase-ok');
    await userEvent.type(screen.getByLabelText('Confirmer la phrase secrète *'), 'phrase-ok');
    await userEvent.click(screen.getByRole('button', { name: 'Chiffrer et enregistrer' }));
    await waitFor(() => expect(exporte).toHaveBeenCalledWith("Échec d'enregistrement Windows : disque plein"), {
      timeout: 15_000,
    });
  });

  it('restores with a single field, and keeps the dialog open on a wrong phrase', async () => {
    await db.fiches_reparations.put(rec('f1', { nom_client: 'Awa' }));
    const exported = openBackup({ mode: 'export' });
    await userEvent.type(screen.getByLabelText('Phrase secrète *'), 'phrase-ok');
    await userEvent.type(screen.getByLabelText('Confirmer la phrase secrète *'), 'phrase-ok');
    await userEvent.click(screen.getByRole('button', { name: 'Chiffrer et enregistrer' }));
    await waitFor(() => expect(exported.exporte).toHaveBeenCalled(), { timeout: 15_000 });
    cleanup();
    const texte = exported.fichiers[0].texte;
    await db.fiches_reparations.put(rec('f2', { nom_client: 'après' }));

    const { fermer, restaure } = openBackup({ mode: 'import', contenu: new TextEncoder().encode(texte) });
    expect(within(dialog()).getByRole('heading')).toHaveTextContent('Restaurer une sauvegarde chiffrée');
    expect(screen.queryByLabelText('Confirmer la phrase secrète *')).toBeNull();
    await userEvent.type(screen.getByLabelText('Phrase secrète *'), 'phrase-OK');
    await userEvent.click(screen.getByRole('button', { name: 'Déchiffrer et restaurer' }));
    expect(await screen.findByRole('alert', {}, { timeout: 15_000 })).toHaveTextContent(ERROR_RESTORE);
    expect(await db.fiches_reparations.count()).toBe(2);
    expect(fermer).not.toHaveBeenCalled();

    await userEvent.clear(screen.getByLabelText('Phrase secrète *'));
    await userEvent.type(screen.getByLabelText('Phrase secrète *'), 'phrase-ok');
    await userEvent.click(screen.getByRole('button', { name: 'Déchiffrer et restaurer' }));
    await waitFor(() => expect(fermer).toHaveBeenCalled(), { timeout: 15_000 });
    expect(restaure).toHaveBeenCalledWith({
      tablesRestored: 5,
      recordsRestored: 1,
      structure: { nomOrganisme: 'Atelier Lumière' },
    });
    expect((await db.fiches_reparations.toArray()).map((r) => r.id)).toEqual(['f1']);
  });

  it('keeps the dialog open with the restore message when refreshing after the restore fails', async () => {
    const { fermer, restaure } = openBackup({ mode: 'import', contenu: new TextEncoder().encode('pas du json') });
    restaure.mockRejectedValue(new Error('x'));
    await userEvent.type(screen.getByLabelText('Phrase secrète *'), 'phrase-ok');
    await userEvent.click(screen.getByRole('button', { name: 'Déchiffrer et restaurer' }));
    expect(await screen.findByRole('alert', {}, { timeout: 15_000 })).toHaveTextContent(ERROR_RESTORE);
    expect(fermer).not.toHaveBeenCalled();
  });
});

function conflit(
  id: string,
  local: Record<string, unknown>,
  distant: Record<string, unknown>,
  source: 'paquet' | 'wifi' = 'paquet',
): ConflictItem {
  return { table: 'fiches_reparations', id, local: rec(id, local), distant: rec(id, distant), source };
}

function Bench({
  resoudre,
  depart,
}: {
  resoudre: (i: ConflictItem, c: ConflictChoice) => Promise<ConflictItem | void>;
  depart: ConflictItem[];
}) {
  const q = useConflictQueue();
  return (
    <>
      <button type="button" onClick={() => q.ajouter(depart)}>
        importer
      </button>
      <ConflictDialog
        file={q.file}
        resoudre={resoudre}
        retirer={q.retirer}
        remplacer={q.remplacer}
        reporter={q.reporter}
      />
    </>
  );
}

const conflictDialog = () => screen.queryByRole('dialog', { name: 'Résolution de conflit de synchronisation' });

describe('conflict dialog', () => {
  const items = [
    conflit(
      '0123456789abcdef',
      { nom_client: 'Awa', appareil_modele: 'TV 32' },
      { nom_client: 'Awa', appareil_modele: 'TV 40' },
    ),
    conflit('second-item-id', { nom_client: 'Kofi' }, { nom_client: 'Kofi B' }, 'wifi'),
  ];

  it('works through the queue from the first item, one resolution at a time', async () => {
    const calls: Array<[string, ConflictChoice]> = [];
    let finir: () => void = () => undefined;
    const resoudre = (i: ConflictItem, c: ConflictChoice) => {
      calls.push([i.id, c]);
      return new Promise<void>((resolve) => (finir = resolve));
    };
    render(<Bench resoudre={resoudre} depart={items} />);
    expect(conflictDialog()).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'importer' }));

    const d = conflictDialog()!;
    expect(within(d).getByRole('heading')).toHaveTextContent('Conflit de synchronisation (2 restants)');
    expect(d).toHaveTextContent(
      'Module : Fiches dépannages, tickets dépôt appareils et factures · Fiche 0123456789ab · Conflit paquet local (.json)',
    );
    expect(within(d).getByText('0123456789ab').tagName).toBe('CODE');
    expect(d).toHaveTextContent('Conflit paquet local (.json)');
    expect(
      within(d)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['Champ', 'Ma version locale (v2)', 'Version distante / Maître (v2)']);
    const lignes = within(d).getAllByRole('row').slice(1);
    expect(lignes.map((l) => l.className)).toEqual(['', 'kovari-conflit-differe']);

    await userEvent.click(within(d).getByRole('button', { name: 'Garder ma version locale' }));
    // While it runs, the three buttons are disabled.
    for (const name of ['Reporter', 'Prendre la version distante', 'Garder ma version locale']) {
      expect(within(d).getByRole('button', { name })).toBeDisabled();
    }
    await act(async () => finir());
    expect(within(conflictDialog()!).getByRole('heading')).toHaveTextContent('Conflit de synchronisation (1 restant)');
    expect(conflictDialog()).toHaveTextContent('Conflit Wi-Fi (HTTP 409)');

    await userEvent.click(screen.getByRole('button', { name: 'Prendre la version distante' }));
    await act(async () => finir());
    expect(conflictDialog()).toBeNull();
    expect(calls).toEqual([
      ['0123456789abcdef', 'local'],
      ['second-item-id', 'distant'],
    ]);
  });

  it('keeps a failed item first with its buttons usable again', async () => {
    const resoudre = vi.fn(async () => {
      throw new Error('écriture refusée');
    });
    render(<Bench resoudre={resoudre} depart={items} />);
    await userEvent.click(screen.getByRole('button', { name: 'importer' }));
    await userEvent.click(screen.getByRole('button', { name: 'Garder ma version locale' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('écriture refusée');
    expect(screen.getByRole('heading')).toHaveTextContent('(2 restants)');
    expect(screen.getByRole('button', { name: 'Garder ma version locale' })).toBeEnabled();
  });

  it('"Reporter" empties the whole queue and writes nothing', async () => {
    const resoudre = vi.fn(async () => undefined);
    render(<Bench resoudre={resoudre} depart={[...items, conflit('third', { a: 1 }, { a: 2 })]} />);
    await userEvent.click(screen.getByRole('button', { name: 'importer' }));
    expect(screen.getByRole('heading')).toHaveTextContent('(3 restants)');
    await userEvent.click(screen.getByRole('button', { name: 'Reporter' }));
    expect(conflictDialog()).toBeNull();
    expect(resoudre).not.toHaveBeenCalled();
    // The same conflicts found again are shown again.
    await userEvent.click(screen.getByRole('button', { name: 'importer' }));
    expect(screen.getByRole('heading')).toHaveTextContent('(3 restants)');
  });
});

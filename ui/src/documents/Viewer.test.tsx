import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { defaultProfile } from '../data/profile';
import type { RecordDocument } from './recordDocument';
import { Viewer, type ViewerActions } from './Viewer';

function doc(rows: number, over: Partial<RecordDocument> = {}): RecordDocument {
  return {
    titre: 'État — Stock',
    dateDocument: '13/12/2026',
    structure: defaultProfile(),
    entetes: ['Code', 'Montant'],
    lignes: Array.from({ length: rows }, (_, i) => [`C-${i + 1}`, `${i} FCFA`]),
    ligneTotaux: ['TOTAL', '99 FCFA'],
    alignements: ['center', 'right'],
    alignementsCellules: Array.from({ length: rows }, (_, i) => [i === 16 ? { h: 'right' } : {}, {}]),
    signable: true,
    orientation: 'portrait',
    ...over,
  };
}

function actions(): ViewerActions & { [k: string]: ReturnType<typeof vi.fn> } {
  return {
    changerOrientation: vi.fn(),
    imprimer: vi.fn(),
    enregistrerPdf: vi.fn(),
    fermer: vi.fn(),
  };
}

afterEach(cleanup);

describe('document viewer', () => {
  it('17 portrait rows make 2 pages; totals and signature only on the last; row numbering continues', async () => {
    render(<Viewer request={{ document: doc(17), documentKind: 'liste' }} actions={actions()} />);
    const dialog = screen.getByRole('dialog', { name: 'Visualiseur PDF A4 : État — Stock' });
    expect(within(dialog).getByTestId('page')).toHaveTextContent('Page 1 / 2');
    expect(dialog.querySelectorAll('tbody tr')).toHaveLength(16);
    expect(screen.queryByText('TOTAL')).toBeNull();
    expect(screen.queryByTestId('bloc-signature')).toBeNull();
    expect(screen.getByRole('button', { name: 'Préc.' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Suiv.' }));
    expect(screen.getByTestId('page')).toHaveTextContent('Page 2 / 2');
    const rows = dialog.querySelectorAll('tbody tr');
    expect(rows).toHaveLength(2);
    expect(rows[0].querySelector('td')).toHaveStyle({ textAlign: 'right' });
    expect(screen.getByText('TOTAL')).toBeInTheDocument();
    expect(screen.getByTestId('bloc-signature')).toHaveTextContent('Signature et cachet');
    expect(screen.getByText('A4 Portrait · Page 2 / 2')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Suiv.' })).toBeDisabled();
  });

  it('an empty list still shows one page with the headers and the signature block', () => {
    render(
      <Viewer request={{ document: doc(0, { ligneTotaux: undefined }), documentKind: 'liste' }} actions={actions()} />,
    );
    expect(screen.getByTestId('page')).toHaveTextContent('Page 1 / 1');
    expect(screen.getByRole('columnheader', { name: 'Code' })).toBeInTheDocument();
    expect(screen.getByTestId('bloc-signature')).toBeInTheDocument();
    expect(screen.getByText('Format Portrait (A4 vertical) (210 × 297 mm) · 2 colonnes')).toBeInTheDocument();
  });

  it('Escape closes the viewer and reaches no other listener', async () => {
    const a = actions();
    const other = vi.fn();
    window.addEventListener('keydown', other);
    render(<Viewer request={{ document: doc(3), documentKind: 'liste' }} actions={a} />);
    await userEvent.keyboard('{Escape}');
    expect(a.fermer).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
    window.removeEventListener('keydown', other);
  });

  it('zoom buttons step by 12 % and stop at 200 %; orientation and actions reach the workspace', async () => {
    const a = actions();
    render(
      <Viewer
        request={{ document: doc(3), documentKind: 'fiche' }}
        actions={a}
        operationStatus="Export PDF terminé."
      />,
    );
    const plus = screen.getByRole('button', { name: 'Zoom avant' });
    const start = screen.getByTestId('zoom').textContent;
    await userEvent.click(plus);
    expect(screen.getByTestId('zoom').textContent).not.toBe(start);
    for (let i = 0; i < 20; i++) await userEvent.click(plus);
    expect(screen.getByTestId('zoom')).toHaveTextContent('200 %');
    expect(screen.getByRole('radio', { name: 'Portrait' })).toHaveAttribute('aria-checked', 'true');
    await userEvent.click(screen.getByRole('radio', { name: 'Paysage' }));
    expect(a.changerOrientation).toHaveBeenCalledWith('landscape');
    await userEvent.click(screen.getByRole('button', { name: /Enregistrer PDF/ }));
    expect(a.enregistrerPdf).toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: /Imprimer/ }));
    expect(a.imprimer).toHaveBeenCalled();
    expect(screen.getByRole('status')).toHaveTextContent('Export PDF terminé.');
    expect(screen.queryByRole('button', { name: /Partager/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /Externe/ })).toBeNull();
  });

  it('shares the PDF itself when no share action is given; a failing PDF says so', async () => {
    const a = { ...actions(), genererPdf: vi.fn().mockRejectedValue(new Error('x')) };
    render(<Viewer request={{ document: doc(3), documentKind: 'liste' }} actions={a} />);
    await userEvent.click(screen.getByRole('button', { name: /Partager/ }));
    expect(await screen.findByText('Partage PDF impossible.')).toBeInTheDocument();
  });

  it('a hostile logo address is not shown', () => {
    const structure = { ...defaultProfile(), afficherLogo: true, logoDataUrl: 'javascript:alert(1)' };
    render(<Viewer request={{ document: doc(1, { structure }), documentKind: 'liste' }} actions={actions()} />);
    expect(screen.queryByAltText('Logo')).toBeNull();
  });
});

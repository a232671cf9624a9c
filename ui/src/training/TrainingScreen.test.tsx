import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MODULES } from '../data/catalogue';
import { clearAllTables, db } from '../data/db';
import { questionsForModule } from './quiz';
import { TrainingScreen } from './TrainingScreen';

beforeEach(async () => {
  await clearAllTables(db);
});
afterEach(cleanup);

const m3 = MODULES[2];

/** Answers the open evaluation: `justes` correct answers first, then wrong ones; `nombre` questions in all. */
async function answerAll(justes: number, nombre = 5) {
  const form = screen.getByRole('form', { name: `Évaluation vérifiée — ${m3.nom} (notée sur 20)` });
  const questions = questionsForModule(m3);
  const groupes = within(form).getAllByRole('group');
  expect(groupes).toHaveLength(5);
  for (let i = 0; i < nombre; i++) {
    const choix = i < justes ? questions[i].correcte : (questions[i].correcte + 1) % 3;
    await userEvent.click(within(groupes[i]).getByRole('radio', { name: questions[i].options[choix] }));
  }
  await userEvent.click(within(form).getByRole('button', { name: 'Corriger et noter (/20)' }));
}

async function openAssessment() {
  const carte = screen.getByRole('article', { name: m3.nom });
  await userEvent.click(within(carte).getByRole('button', { name: "Passer l'évaluation (/20)" }));
}

describe('training screen', () => {
  it('refuses an incomplete evaluation, marks a failed then a passed one, and opens the certificate', async () => {
    const demarrer = vi.fn();
    render(<TrainingScreen modules={MODULES} apprenant="Awa Diallo" demarrerEntrainement={demarrer} />);
    expect(await screen.findByText('0 module(s) réussi(s) sur 5')).toBeInTheDocument();
    const carte = screen.getByRole('article', { name: m3.nom });
    expect(within(carte).getByText('À commencer')).toBeInTheDocument();
    expect(within(carte).getByText('À évaluer')).toBeInTheDocument();

    await userEvent.click(within(carte).getByRole('button', { name: "S'entraîner en mode formation" }));
    expect(demarrer).toHaveBeenCalledWith('module3');

    await openAssessment();
    await answerAll(4, 4);
    expect(screen.getByRole('status')).toHaveTextContent(
      "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
    );
    expect(await db.formation.count()).toBe(0);

    await answerAll(3, 5);
    expect(
      await screen.findByText(
        'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole('form')).toBeNull();
    expect(within(carte).getByText('À reprendre')).toBeInTheDocument();
    expect(within(carte).getByText('12/20')).toBeInTheDocument();
    expect(within(carte).queryByRole('button', { name: 'Certificat officiel' })).toBeNull();
    const reference = (await db.formation.get('Awa Diallo::module3'))?.reference;

    await openAssessment();
    await answerAll(4);
    expect(
      await screen.findByText(
        `Évaluation réussie pour « ${m3.nom} » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !`,
      ),
    ).toBeInTheDocument();
    expect(within(carte).getByText('Réussi')).toBeInTheDocument();
    expect(screen.getByText('1 module(s) réussi(s) sur 5')).toBeInTheDocument();

    await userEvent.click(within(carte).getByRole('button', { name: 'Certificat officiel' }));
    const apercu = screen.getByRole('dialog', { name: 'Titre officiel KOVARI' });
    expect(within(apercu).getByRole('heading', { name: 'Certificat de réussite KOVARI' })).toBeInTheDocument();
    const feuille = within(apercu).getByTestId('feuille-titre');
    expect(feuille).toHaveTextContent(
      `KOVARI certifie que Awa Diallo a réussi le module « ${m3.nom} » de KOVARI Trelix avec la note vérifiée de 16/20.`,
    );
    expect(feuille).toHaveTextContent(`Réf. : ${String(reference)}`);
    expect(feuille).toHaveTextContent('Fait à Brazzaville, le ');
    expect(screen.queryByText('Diplôme officiel KOVARI de fin de formation acquis')).toBeNull();
  });

  it('shows the diploma card once every module is passed', async () => {
    await db.formation.bulkPut(
      MODULES.map((m) => ({
        id: `Awa Diallo::${m.id}`,
        apprenant_id: 'Awa Diallo',
        module_id: m.id,
        etat: 'reussi',
        note: m.id === 'module5' ? 12 : 16,
        reference: 'R',
      })),
    );
    const { unmount } = render(
      <TrainingScreen modules={MODULES} apprenant="Awa Diallo" demarrerEntrainement={() => {}} />,
    );
    expect(await screen.findByText('4 module(s) réussi(s) sur 5')).toBeInTheDocument();
    expect(screen.queryByText('Diplôme officiel KOVARI de fin de formation acquis')).toBeNull();
    unmount();
    await db.formation.update('Awa Diallo::module5', { note: 20 });
    render(<TrainingScreen modules={MODULES} apprenant="Awa Diallo" demarrerEntrainement={() => {}} />);
    expect(await screen.findByText('Diplôme officiel KOVARI de fin de formation acquis')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Ouvrir le diplôme officiel KOVARI' }));
    const apercu = await screen.findByRole('dialog', { name: 'Titre officiel KOVARI' });
    expect(within(apercu).getByTestId('feuille-titre')).toHaveTextContent(/Réf. : DIPL-TLX-\d{4}/);
  });
});

// The training screen: per module, practice in training mode and a graded
// evaluation of five questions; certificates of passed modules and the final
// diploma, each shown first as a preview.
import { useCallback, useEffect, useId, useState } from 'react';
import type { ModuleDefinition } from '../data/catalogueTypes';
import { PRODUCT_NAME } from '../data/identity';
import { Notice } from '../components/Dialogs';
import { Icon } from '../components/Icon';
import {
  NOTICE_MISSING_ANSWERS,
  noticeAfterAssessment,
  isPassed,
  grade,
  progress,
  questionsForModule,
  PASS_MARK,
  type ReadResult,
} from './quiz';
import { TitlePreview } from './TitlePreview';
import type { TitleRequest } from './titles';
import { countPractice, diplomaOf, saveAssessment, readResults } from './trainingStore';
import './training.css';

export interface TrainingScreenProps {
  modules: readonly ModuleDefinition[];
  /** The current account's `nom_complet`. */
  apprenant: string;
  /** Turns training mode on, then opens the module. */
  demarrerEntrainement: (moduleId: string) => void;
}

interface Assessment {
  module: ModuleDefinition;
  reponses: (number | undefined)[];
}

function Badge({ resultat }: { resultat: ReadResult | undefined }) {
  if (resultat?.note === undefined)
    return <span className="kovari-badge-formation kovari-badge-orange">À commencer</span>;
  return isPassed(resultat) ? (
    <span className="kovari-badge-formation kovari-badge-vert">Réussi</span>
  ) : (
    <span className="kovari-badge-formation kovari-badge-orange">À reprendre</span>
  );
}

function AssessmentForm({
  evaluation,
  repondre,
  annuler,
  corriger,
}: {
  evaluation: Assessment;
  repondre: (question: number, option: number) => void;
  annuler: () => void;
  corriger: () => void;
}) {
  const id = useId();
  const questions = questionsForModule(evaluation.module);
  return (
    <form
      className="kovari-carte kovari-evaluation"
      aria-labelledby={`${id}-titre`}
      onSubmit={(e) => {
        e.preventDefault();
        corriger();
      }}
    >
      <h3 id={`${id}-titre`} className="kovari-evaluation-titre">
        Évaluation vérifiée — {evaluation.module.nom} (notée sur 20)
      </h3>
      {questions.map((q, i) => (
        <fieldset key={i} className="kovari-question">
          <legend>
            Question {i + 1}/5 — {q.enonce}
          </legend>
          {q.options.map((option, j) => (
            <label key={j} className="kovari-option">
              <input
                type="radio"
                name={`${id}-q${i}`}
                checked={evaluation.reponses[i] === j}
                onChange={() => repondre(i, j)}
              />
              <span>{option}</span>
            </label>
          ))}
        </fieldset>
      ))}
      <div className="kovari-rangee-boutons kovari-evaluation-actions">
        <button type="button" className="kovari-bouton" onClick={annuler}>
          Annuler
        </button>
        <button type="submit" className="kovari-bouton kovari-bouton-primaire">
          Corriger et noter (/20)
        </button>
      </div>
    </form>
  );
}

export function TrainingScreen({ modules, apprenant, demarrerEntrainement }: TrainingScreenProps) {
  const [resultats, setResultats] = useState<Map<string, ReadResult>>(new Map());
  const [comptes, setComptes] = useState<Record<string, number>>({});
  const [avis, setAvis] = useState('');
  const [evaluation, setEvaluation] = useState<Assessment | null>(null);
  const [apercu, setApercu] = useState<TitleRequest | null>(null);

  const relire = useCallback(async () => {
    setResultats(await readResults(apprenant));
  }, [apprenant]);

  useEffect(() => {
    let actif = true;
    void Promise.all([readResults(apprenant), countPractice(modules)])
      .then(([r, c]) => {
        if (!actif) return;
        setResultats(r);
        setComptes(c);
      })
      .catch(
        (e: unknown) =>
          actif && setAvis(`Lecture des résultats impossible : ${e instanceof Error ? e.message : String(e)}`),
      );
    return () => {
      actif = false;
    };
  }, [apprenant, modules]);

  const { reussis, total, diplome } = progress(modules, resultats);

  const corriger = async () => {
    if (!evaluation) return;
    const marque = grade(questionsForModule(evaluation.module), evaluation.reponses);
    if (!marque) {
      setAvis(NOTICE_MISSING_ANSWERS);
      return;
    }
    try {
      await saveAssessment(apprenant, evaluation.module.id, marque.score, modules);
      await relire();
      setAvis(noticeAfterAssessment(evaluation.module.nom, marque.score, marque.correctes));
      setEvaluation(null);
    } catch (e) {
      setAvis(`Évaluation non enregistrée : ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const ouvrirDiplome = async () => {
    try {
      const d = await diplomaOf(apprenant, modules);
      if (!d?.reference) return;
      await relire();
      setApercu({
        typeTitre: 'diplome',
        dateReussite: d.date_reussite ?? '',
        dateDelivrance: d.date_delivrance ?? '',
        reference: d.reference,
      });
    } catch (e) {
      setAvis(`Diplôme indisponible : ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  return (
    <section className="kovari-ecran kovari-formation">
      <div>
        <h2 className="kovari-ecran-titre">Formation officielle — {PRODUCT_NAME}</h2>
        <p className="kovari-formation-progression">
          Apprenant : <strong>{apprenant}</strong> · Progression :{' '}
          <strong>
            {reussis} module(s) réussi(s) sur {total}
          </strong>{' '}
          (seuil de réussite : {PASS_MARK}/20).
        </p>
      </div>
      <Notice text={avis} onClose={() => setAvis('')} />
      {evaluation && (
        <AssessmentForm
          evaluation={evaluation}
          repondre={(q, o) =>
            setEvaluation((e) => (e ? { ...e, reponses: e.reponses.map((r, i) => (i === q ? o : r)) } : e))
          }
          annuler={() => setEvaluation(null)}
          corriger={() => void corriger()}
        />
      )}
      <div className="kovari-card-grid">
        {modules.map((m) => {
          const r = resultats.get(m.id);
          return (
            <article key={m.id} className="kovari-carte kovari-formation-module" aria-label={m.nom}>
              <div className="kovari-formation-module-tete">
                <p className="kovari-formation-module-nom">
                  <strong>{m.nom}</strong>
                </p>
                <Badge resultat={r} />
              </div>
              <p className="kovari-texte-discret">
                Exercice guidé sur « {m.objetCentral} » · Fiches d&apos;entraînement créées : {comptes[m.id] ?? 0} ·
                Note : <strong>{r?.note === undefined ? 'À évaluer' : `${r.note}/20`}</strong>
              </p>
              <div className="kovari-rangee-boutons">
                <button
                  type="button"
                  className="kovari-bouton kovari-bouton-primaire"
                  onClick={() => demarrerEntrainement(m.id)}
                >
                  <Icon name="formation" size={16} />
                  S&apos;entraîner en mode formation
                </button>
                <button
                  type="button"
                  className="kovari-bouton"
                  onClick={() => {
                    setAvis('');
                    setEvaluation({ module: m, reponses: [undefined, undefined, undefined, undefined, undefined] });
                  }}
                >
                  Passer l&apos;évaluation (/20)
                </button>
                {isPassed(r) && (
                  <button
                    type="button"
                    className="kovari-bouton"
                    onClick={() =>
                      setApercu({
                        typeTitre: 'certificat',
                        moduleNom: m.nom,
                        note: r!.note,
                        dateReussite: r!.date_reussite ?? '—',
                        dateDelivrance: r!.date_delivrance ?? '—',
                        reference: r!.reference ?? '—',
                      })
                    }
                  >
                    <Icon name="certificat" size={16} />
                    Certificat officiel
                  </button>
                )}
              </div>
            </article>
          );
        })}
      </div>
      {diplome && (
        <article className="kovari-carte kovari-formation-diplome" aria-label="Diplôme officiel">
          <p>
            <strong>Diplôme officiel KOVARI de fin de formation acquis</strong>
          </p>
          <p>Tous les 5 modules ont atteint le seuil de {PASS_MARK}/20.</p>
          <div className="kovari-rangee-boutons">
            <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={() => void ouvrirDiplome()}>
              <Icon name="diplome" size={16} />
              Ouvrir le diplôme officiel KOVARI
            </button>
          </div>
        </article>
      )}
      {apercu && (
        <TitlePreview
          demande={{ ...apercu, apprenant }}
          fermer={() => setApercu(null)}
          signaler={(message) => setAvis(message)}
        />
      )}
    </section>
  );
}

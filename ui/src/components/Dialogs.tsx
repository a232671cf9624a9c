// Modal dialogs of the program (never the platform's) and the notice area.
import { useEffect, useId, useLayoutEffect, useRef } from 'react';

export function Dialogue({
  titre,
  children,
  actions,
}: {
  titre: string;
  children: React.ReactNode;
  actions: React.ReactNode;
}) {
  const id = useId();
  const boite = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Focus the first button so the keyboard lands inside the dialog.
    boite.current?.querySelector<HTMLButtonElement>('button')?.focus();
  }, []);
  return (
    <div className="kovari-voile">
      <div className="kovari-dialogue" role="dialog" aria-modal="true" aria-labelledby={`${id}-titre`} ref={boite}>
        <h2 id={`${id}-titre`} className="kovari-dialogue-titre">
          {titre}
        </h2>
        <div className="kovari-dialogue-corps">{children}</div>
        <div className="kovari-dialogue-actions">{actions}</div>
      </div>
    </div>
  );
}

/** The unsaved-changes guard. */
export function DialogueModifications({ onContinuer, onQuitter }: { onContinuer: () => void; onQuitter: () => void }) {
  return (
    <Dialogue
      titre="Modifications non enregistrées"
      actions={
        <>
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" className="kovari-bouton kovari-bouton-danger" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </>
      }
    >
      <p>
        Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
        quitter sans enregistrer ?
      </p>
    </Dialogue>
  );
}

/**
 * The notice area of a hosting screen: its text and a "Fermer" button. A new
 * text is brought into view: the action that wrote it may sit far below.
 */
export function Avis({ texte, onFermer }: { texte: string; onFermer: () => void }) {
  const zone = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (texte) zone.current?.scrollIntoView?.({ block: 'nearest' });
  }, [texte]);
  if (!texte) return null;
  return (
    <div className="kovari-avis" role="status" ref={zone}>
      <p>{texte}</p>
      <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={onFermer}>
        Fermer
      </button>
    </div>
  );
}

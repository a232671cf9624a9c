// Modal dialogs of the program (never the platform's) and the notice area.
import { useEffect, useId, useLayoutEffect, useRef } from 'react';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Open dialogs, innermost last: only the innermost answers the keyboard. */
const openDialogs: HTMLElement[] = [];

/**
 * The keyboard of a modal dialog whose box is `boite`: while `actif`, the
 * focus goes into it (its first button, unless `focusPremierBouton` is false
 * and the dialog focuses a field itself) and goes back to what had it when the
 * dialog closes; Tab and Shift+Tab stay inside; Escape calls `onFermer` (a
 * dialog without one stays open until a button is chosen, and one that is
 * busy passes undefined).
 */
export function useFocusTrap(
  boite: React.RefObject<HTMLElement | null>,
  onFermer: (() => void) | undefined,
  { actif = true, focusPremierBouton = true }: { actif?: boolean; focusPremierBouton?: boolean } = {},
): void {
  const fermer = useRef(onFermer);
  fermer.current = onFermer;
  const premier = useRef(focusPremierBouton);
  premier.current = focusPremierBouton;
  useEffect(() => {
    const el = boite.current;
    if (!actif || !el) return;
    const avant = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    openDialogs.push(el);
    // Focus the first button so the keyboard lands inside the dialog.
    if (premier.current) el.querySelector<HTMLButtonElement>('button')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (openDialogs[openDialogs.length - 1] !== el) return;
      if (e.key === 'Escape') {
        if (!fermer.current) return;
        e.preventDefault();
        e.stopPropagation();
        fermer.current();
        return;
      }
      if (e.key !== 'Tab') return;
      const items = [...el.querySelectorAll<HTMLElement>(FOCUSABLE)];
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const inside = el.contains(document.activeElement);
      if (e.shiftKey && (!inside || document.activeElement === first)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (!inside || document.activeElement === last)) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      openDialogs.splice(openDialogs.indexOf(el), 1);
      if (avant?.isConnected) avant.focus();
    };
  }, [actif, boite]);
}

/**
 * A modal dialog. It takes the focus when it opens and gives it back to what
 * had it when it closes; Tab and Shift+Tab stay inside it; Escape closes it
 * through `onFermer` (a dialog without one stays open until a button is chosen).
 */
export function Dialog({
  titre,
  children,
  actions,
  onFermer,
}: {
  titre: string;
  children: React.ReactNode;
  actions: React.ReactNode;
  onFermer?: () => void;
}) {
  const id = useId();
  const boite = useRef<HTMLDivElement>(null);
  useFocusTrap(boite, onFermer);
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
export function UnsavedChangesDialog({ onContinuer, onQuitter }: { onContinuer: () => void; onQuitter: () => void }) {
  return (
    <Dialog
      titre="Modifications non enregistrées"
      onFermer={onContinuer}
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
    </Dialog>
  );
}

/**
 * The notice area of a hosting screen: its text and a "Fermer" button. A new
 * text is brought into view: the action that wrote it may sit far below.
 */
export function Notice({ texte, onFermer }: { texte: string; onFermer: () => void }) {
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

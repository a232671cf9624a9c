// Modal dialogs of the program (never the platform's) and the notice area.
import { useEffect, useId, useLayoutEffect, useRef } from 'react';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Open dialogs, innermost last: only the innermost answers the keyboard. */
const openDialogs: HTMLElement[] = [];

/**
 * The keyboard of a modal dialog whose box is `container`: while `active`, the
 * focus goes into it (its first button, unless `focusPremierBouton` is false
 * and the dialog focuses a field itself) and goes back to what had it when the
 * dialog closes; Tab and Shift+Tab stay inside; Escape calls `onClose` (a
 * dialog without one stays open until a button is chosen, and one that is
 * busy passes undefined).
 */
export function useFocusTrap(
  container: React.RefObject<HTMLElement | null>,
  onClose: (() => void) | undefined,
  { active = true, focusFirstButton = true }: { active?: boolean; focusFirstButton?: boolean } = {},
): void {
  const close = useRef(onClose);
  close.current = onClose;
  const focusFirst = useRef(focusFirstButton);
  focusFirst.current = focusFirstButton;
  useEffect(() => {
    const el = container.current;
    if (!active || !el) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    openDialogs.push(el);
    // Focus the first button so the keyboard lands inside the dialog.
    if (focusFirst.current) el.querySelector<HTMLButtonElement>('button')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (openDialogs[openDialogs.length - 1] !== el) return;
      if (e.key === 'Escape') {
        if (!close.current) return;
        e.preventDefault();
        e.stopPropagation();
        close.current();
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
      if (previous?.isConnected) previous.focus();
    };
  }, [active, container]);
}

/**
 * A modal dialog. It takes the focus when it opens and gives it back to what
 * had it when it closes; Tab and Shift+Tab stay inside it; Escape closes it
 * through `onClose` (a dialog without one stays open until a button is chosen).
 */
export function Dialog({
  title,
  children,
  actions,
  onClose,
}: {
  title: string;
  children: React.ReactNode;
  actions: React.ReactNode;
  onClose?: () => void;
}) {
  const id = useId();
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, onClose);
  return (
    <div className="kovari-voile">
      <div className="kovari-dialogue" role="dialog" aria-modal="true" aria-labelledby={`${id}-titre`} ref={box}>
        <h2 id={`${id}-titre`} className="kovari-dialogue-titre">
          {title}
        </h2>
        <div className="kovari-dialogue-corps">{children}</div>
        <div className="kovari-dialogue-actions">{actions}</div>
      </div>
    </div>
  );
}

/** The unsaved-changes guard. */
export function UnsavedChangesDialog({ onContinue, onQuit }: { onContinue: () => void; onQuit: () => void }) {
  return (
    <Dialog
      title="Modifications non enregistrées"
      onClose={onContinue}
      actions={
        <>
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={onContinue}>
            Continuer la saisie
          </button>
          <button type="button" className="kovari-bouton kovari-bouton-danger" onClick={onQuit}>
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
export function Notice({ text, onClose }: { text: string; onClose: () => void }) {
  const zone = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (text) zone.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (!text) return null;
  return (
    <div className="kovari-avis" role="status" ref={zone}>
      <p>{text}</p>
      <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={onClose}>
        Fermer
      </button>
    </div>
  );
}

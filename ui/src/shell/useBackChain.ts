// The back chain, run on the window event "kovari-back" while a session is
// open: only the first step that applies is done (see `backStep`).
import { useEffect } from 'react';
import { isDatePickerOpen } from '../components/DateField';
import { backStep, type NavigationState } from './navigation';
import { BACK_CALENDAR_EVENT, BACK_EVENT, BACK_MODULE_EVENT } from '../contracts/backEvents';

/** Asks for one step back, as the back buttons and a system back action do. */
export function requestBack(): void {
  window.dispatchEvent(new Event(BACK_EVENT));
}

export interface BackCommands {
  lire(): NavigationState;
  continuerSaisie(): void;
  fermerMenus(): void;
  depiler(): void;
}

/** The backup dialog and the conflict queue, as the back chain sees them. */
export interface ExchangeBackCommands {
  sauvegardeOuverte(): boolean;
  fermerSauvegarde(): void;
  conflitsEnAttente(): boolean;
  viderConflits(): void;
}

export function useBackChain(actif: boolean, commandes: BackCommands, echanges: ExchangeBackCommands) {
  const { lire, continuerSaisie, fermerMenus, depiler } = commandes;
  const { sauvegardeOuverte, fermerSauvegarde, conflitsEnAttente, viderConflits } = echanges;
  useEffect(() => {
    if (!actif) return undefined;
    const surRetour = () => {
      const etape = backStep(lire(), {
        calendrierOuvert: isDatePickerOpen(),
        dialogueSauvegardeOuvert: sauvegardeOuverte(),
        conflitsEnAttente: conflitsEnAttente(),
      });
      switch (etape) {
        case 'fermer-calendrier':
          window.dispatchEvent(new Event(BACK_CALENDAR_EVENT));
          return;
        case 'fermer-dialogue-garde':
          continuerSaisie();
          return;
        case 'fermer-dialogue-sauvegarde':
          fermerSauvegarde();
          return;
        case 'vider-conflits':
          viderConflits();
          return;
        case 'fermer-menus':
          fermerMenus();
          return;
        case 'module-puis-depiler':
          if (window.dispatchEvent(new Event(BACK_MODULE_EVENT, { cancelable: true }))) depiler();
      }
    };
    window.addEventListener(BACK_EVENT, surRetour);
    return () => window.removeEventListener(BACK_EVENT, surRetour);
  }, [
    actif,
    lire,
    continuerSaisie,
    fermerMenus,
    depiler,
    sauvegardeOuverte,
    fermerSauvegarde,
    conflitsEnAttente,
    viderConflits,
  ]);
}

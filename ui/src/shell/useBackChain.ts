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
  read(): NavigationState;
  continueTyping(): void;
  closeMenus(): void;
  popEntry(): void;
}

/** The backup dialog and the conflict queue, as the back chain sees them. */
export interface ExchangeBackCommands {
  backupOpen(): boolean;
  closeBackup(): void;
  pendingConflicts(): boolean;
  clearConflicts(): void;
}

export function useBackChain(active: boolean, commands: BackCommands, exchanges: ExchangeBackCommands) {
  const { read, continueTyping, closeMenus, popEntry } = commands;
  const { backupOpen, closeBackup, pendingConflicts, clearConflicts } = exchanges;
  useEffect(() => {
    if (!active) return undefined;
    const onBack = () => {
      const step = backStep(read(), {
        calendrierOuvert: isDatePickerOpen(),
        dialogueSauvegardeOuvert: backupOpen(),
        conflitsEnAttente: pendingConflicts(),
      });
      switch (step) {
        case 'fermer-calendrier':
          window.dispatchEvent(new Event(BACK_CALENDAR_EVENT));
          return;
        case 'fermer-dialogue-garde':
          continueTyping();
          return;
        case 'fermer-dialogue-sauvegarde':
          closeBackup();
          return;
        case 'vider-conflits':
          clearConflicts();
          return;
        case 'fermer-menus':
          closeMenus();
          return;
        case 'module-puis-depiler':
          if (window.dispatchEvent(new Event(BACK_MODULE_EVENT, { cancelable: true }))) popEntry();
      }
    };
    window.addEventListener(BACK_EVENT, onBack);
    return () => window.removeEventListener(BACK_EVENT, onBack);
  }, [active, read, continueTyping, closeMenus, popEntry, backupOpen, closeBackup, pendingConflicts, clearConflicts]);
}

// Draws the user interface into the page's root element, once the LAN client
// has told whether this window is a collaborator's device.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { detectDevice } from '../lan/collaborator/detection';
import App from './App';

export function start(root: HTMLElement): void {
  void detectDevice().then((collaborator) =>
    createRoot(root).render(
      <StrictMode>
        <App collaborateur={collaborator} />
      </StrictMode>,
    ),
  );
}

// The maker's three images (logo, the manager's signature, the round stamp),
// carried inside the interface bundle as PNG data URLs on purpose: the host's
// embedded asset set keeps its fixed entries, and the PDF renderer takes data
// URLs as they are. Sources and sizes: ./maker/README.md.
import logo from './maker/logo-kovari.png?inline';
import signature from './maker/signature-manager.png?inline';
import cachet from './maker/cachet-kovari.png?inline';

export interface ImageEditeur {
  dataUrl: string;
  largeur: number;
  hauteur: number;
}

export const LOGO_EDITEUR: ImageEditeur = { dataUrl: logo, largeur: 292, hauteur: 147 };
export const SIGNATURE_MANAGER: ImageEditeur = { dataUrl: signature, largeur: 460, hauteur: 356 };
export const CACHET_EDITEUR: ImageEditeur = { dataUrl: cachet, largeur: 440, hauteur: 442 };

// The maker's three images (logo, the manager's signature, the round stamp),
// carried inside the interface bundle as PNG data URLs on purpose: the host's
// embedded asset set keeps its fixed entries, and the PDF renderer takes data
// URLs as they are. Sources and sizes: ./maker/README.md.
import logo from './maker/logo-kovari.png?inline';
import signature from './maker/signature-manager.png?inline';
import stamp from './maker/cachet-kovari.png?inline';

export interface MakerImage {
  dataUrl: string;
  width: number;
  height: number;
}

export const MAKER_LOGO: MakerImage = { dataUrl: logo, width: 292, height: 147 };
export const SIGNATURE_MANAGER: MakerImage = { dataUrl: signature, width: 460, height: 356 };
export const MAKER_STAMP: MakerImage = { dataUrl: stamp, width: 440, height: 442 };

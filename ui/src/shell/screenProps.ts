// What the screen host hands to every screen of the shell.
import type { Account } from '../access/credentials';
import type { Team } from '../access/useTeam';
import type { RecordValues } from '../data/catalogue';
import type { OrganisationProfile } from '../data/profile';
import type { Permissions } from '../data/roles';
import type { OwnerLanSharing } from '../lan/owner/useOwnerSharing';
import type { ExternalMutationSink } from '../workspace/savePath';
import type { WorkspaceSignals } from '../workspace/Workspace';
import type { DisplayPrefs } from './displayPrefs';
import type { FrameActions } from './Frame';
import type { NavigationState } from './navigation';
import type { Exchanges } from './useExchanges';

/** On a collaborator's device: the owner's tables as last read, the way to send changes, the server's reach. */
export interface Remote {
  tables: Readonly<Record<string, readonly RecordValues[]>>;
  sink: ExternalMutationSink;
  enLigne: boolean;
}

export interface ScreenProps {
  nav: NavigationState;
  compte: Account;
  /** Every account of the device, in `id` order, and how to read them again. */
  comptes: readonly Account[];
  relireComptes: () => Promise<void>;
  equipe: Team;
  perms: Permissions;
  collaborateur: boolean;
  profil: OrganisationProfile;
  setProfil: (p: OrganisationProfile) => void;
  comptages: Record<string, number>;
  recompter: () => Promise<void>;
  telephone: boolean;
  prefs: DisplayPrefs;
  changerPrefs: (height: number, gap: number) => void;
  retablirPrefs: () => void;
  avisParametres: string;
  setAvisParametres: (t: string) => void;
  formation: boolean;
  demarrerFormation: (moduleId: string) => void;
  echanges: Exchanges;
  /** The owner's LAN sharing. */
  lan: OwnerLanSharing;
  /** Raised when changes collected from collaborators were stored. */
  /** What the module workspace reports back to the shell (which always offers training). */
  signalerModule: Required<WorkspaceSignals>;
  actions: FrameActions;
  distant?: Remote;
}

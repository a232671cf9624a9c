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
  account: Account;
  /** Every account of the device, in `id` order, and how to read them again. */
  accounts: readonly Account[];
  rereadAccounts: () => Promise<void>;
  equipe: Team;
  perms: Permissions;
  collaborateur: boolean;
  profile: OrganisationProfile;
  setProfile: (p: OrganisationProfile) => void;
  counts: Record<string, number>;
  recount: () => Promise<void>;
  phone: boolean;
  prefs: DisplayPrefs;
  changePrefs: (height: number, gap: number) => void;
  restorePrefs: () => void;
  avisParametres: string;
  setAvisParametres: (t: string) => void;
  formation: boolean;
  demarrerFormation: (moduleId: string) => void;
  echanges: Exchanges;
  /** The owner's LAN sharing. */
  lan: OwnerLanSharing;
  /** Raised when changes collected from collaborators were stored. */
  /** What the module workspace reports back to the shell (which always offers training). */
  reportModule: Required<WorkspaceSignals>;
  actions: FrameActions;
  remote?: Remote;
}

// What the screen host hands to every screen of the shell.
import type { Compte } from '../access/credentials';
import type { Team } from '../access/useTeam';
import type { RecordValues } from '../data/catalogue';
import type { ProfilOrganisme } from '../data/profile';
import type { Permissions } from '../data/roles';
import type { PartageLanMaitre } from '../lan/owner/useOwnerSharing';
import type { ExternalMutationSink } from '../workspace/savePath';
import type { WorkspaceSignals } from '../workspace/Workspace';
import type { PreferencesAffichage } from './displayPrefs';
import type { ActionsCadre } from './Frame';
import type { EtatNavigation } from './navigation';
import type { Echanges } from './useEchanges';

/** On a collaborator's device: the owner's tables as last read, the way to send changes, the server's reach. */
export interface Distant {
  tables: Readonly<Record<string, readonly RecordValues[]>>;
  sink: ExternalMutationSink;
  enLigne: boolean;
}

export interface ProprietesEcran {
  nav: EtatNavigation;
  compte: Compte;
  /** Every account of the device, in `id` order, and how to read them again. */
  comptes: readonly Compte[];
  relireComptes: () => Promise<void>;
  equipe: Team;
  perms: Permissions;
  collaborateur: boolean;
  profil: ProfilOrganisme;
  setProfil: (p: ProfilOrganisme) => void;
  comptages: Record<string, number>;
  recompter: () => Promise<void>;
  telephone: boolean;
  prefs: PreferencesAffichage;
  changerPrefs: (hauteur: number, ecart: number) => void;
  retablirPrefs: () => void;
  avisParametres: string;
  setAvisParametres: (t: string) => void;
  formation: boolean;
  demarrerFormation: (moduleId: string) => void;
  echanges: Echanges;
  /** The owner's LAN sharing. */
  lan: PartageLanMaitre;
  /** Raised when changes collected from collaborators were stored. */
  /** What the module workspace reports back to the shell (which always offers training). */
  signalerModule: Required<WorkspaceSignals>;
  actions: ActionsCadre;
  distant?: Distant;
}

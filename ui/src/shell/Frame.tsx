// The frame of the working shell: header, modules menu, side bar, "Plus" menu,
// phone bottom bar and context bar. Which parts show at which width is the
// style sheet's business; what each offers depends on the role and device.
import { useLayoutEffect, useRef, useState } from 'react';
import type { Permissions } from '../data/roles';
import { PublisherPlate } from '../components/AccessFace';
import { Icon } from '../components/Icon';
import { PRODUCT_NAME } from '../data/identity';
import type { ModuleDefinition } from './modules';
import type { NavigationState } from './navigation';
import { screenAllowed, SCREEN_REGISTRY, type ScreenId } from './screens';
import type { Theme } from './theme';
import { fitElement, removeFit } from '../components/titleFit';

export interface FrameActions {
  ouvrirModule(id: string): void;
  allerA(screen: ScreenId, reset?: boolean): void;
  toggleModulesMenu(): void;
  toggleMoreMenu(): void;
  closeMenus(): void;
  toggleTheme(): void;
  lock(): void;
  basculerRepli(): void;
  retour(): void;
}

export interface FrameProps {
  nav: NavigationState;
  perms: Permissions;
  collaborateur: boolean;
  theme: Theme;
  login: string;
  modules: readonly ModuleDefinition[];
  replie: boolean;
  phone: boolean;
  actions: FrameActions;
}

/** Whether the frame offers the three guarded screens: the same rule the navigation applies. */
function offers(perms: Permissions, collaborator: boolean) {
  return {
    parametres: screenAllowed('parametres', perms, collaborator),
    equipe: screenAllowed('equipe', perms, collaborator),
    journal: screenAllowed('journal', perms, collaborator),
  };
}

function isActive(nav: NavigationState, screen: ScreenId, moduleId?: string): boolean {
  if (nav.ecran !== screen) return false;
  return screen !== 'module' || nav.moduleId === moduleId;
}

/** Header of the working shell. */
export function Header({
  nav,
  perms,
  collaborateur: collaborator,
  theme,
  login,
  replie: collapsed,
  phone,
  actions,
}: FrameProps) {
  const title = useRef<HTMLHeadingElement>(null);
  const o = offers(perms, collaborator);

  useLayoutEffect(() => {
    const el = title.current;
    if (!el) return undefined;
    if (!phone) {
      removeFit(el);
      return undefined;
    }
    const fit = () => fitElement(el, 10, 16.5);
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [phone]);

  return (
    <header className="kovari-entete">
      <div className="kovari-entete-gauche">
        {nav.ecran !== 'accueil' && (
          <button
            type="button"
            className="kovari-bouton-rond kovari-entete-retour"
            aria-label="Retour"
            title="Retour"
            onClick={actions.retour}
          >
            <Icon name="chevron-gauche" />
          </button>
        )}
        <button
          type="button"
          className="kovari-bouton-menu"
          aria-label="Menu principal"
          aria-expanded={nav.menuModules}
          onClick={actions.toggleModulesMenu}
        >
          <Icon name="menu" />
          <span className="kovari-bouton-menu-mot">Modules</span>
        </button>
        <button
          type="button"
          className="kovari-bouton-plier"
          aria-pressed={collapsed}
          onClick={actions.basculerRepli}
          title={collapsed ? 'Afficher menu' : 'Masquer menu'}
        >
          <Icon name={collapsed ? 'chevron-droite' : 'chevron-gauche'} size={16} />
          <span>{collapsed ? 'Afficher menu' : 'Masquer menu'}</span>
        </button>
        <img className="kovari-entete-icone" src="./favicon.svg" alt="" aria-hidden="true" />
        <PublisherPlate />
        <h1 className="kovari-entete-titre" ref={title}>
          {PRODUCT_NAME}
        </h1>
      </div>
      <div className="kovari-entete-droite">
        <button
          type="button"
          className="kovari-bouton-rond kovari-cache-telephone"
          aria-label="Changer de thème"
          title="Changer de thème"
          onClick={actions.toggleTheme}
        >
          <Icon name={theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
        </button>
        {o.parametres && (
          <button
            type="button"
            className={`kovari-bouton-rond kovari-cache-telephone${nav.ecran === 'parametres' ? ' kovari-actif' : ''}`}
            aria-label="Paramètres"
            title="Paramètres"
            onClick={() => actions.allerA('parametres')}
          >
            <Icon name="parametres" />
          </button>
        )}
        <button
          type="button"
          className="kovari-bouton-rond kovari-bouton-verrou"
          aria-label={collaborator ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
          title={collaborator ? `Déconnexion (${login})` : `Verrouiller (${login})`}
          onClick={actions.lock}
        >
          <Icon name="cadenas" />
        </button>
      </div>
    </header>
  );
}

function MenuEntry({
  icon,
  label,
  active,
  destructive,
  onClick,
}: {
  icon: string;
  label: string;
  active?: boolean;
  destructive?: boolean;
  onClick: () => void;
}) {
  const cls = ['kovari-menu-entree', active ? 'kovari-actif' : '', destructive ? 'kovari-destructif' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <li>
      <button type="button" className={cls} aria-current={active ? 'page' : undefined} onClick={onClick}>
        <Icon name={icon} />
        <span>{label}</span>
      </button>
    </li>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <div className="kovari-menu-section">
      <p className="kovari-menu-titre">{title}</p>
      <ul>{children}</ul>
    </div>
  );
}

/** The tools and session sections shared by the modules menu and the "Plus" menu; only their wording differs. */
function ToolsAndSession({
  nav,
  perms,
  collaborateur: collaborator,
  theme,
  actions,
  withHome = false,
  libelles: labels,
}: Pick<FrameProps, 'nav' | 'perms' | 'collaborateur' | 'theme' | 'actions'> & {
  withHome?: boolean;
  libelles: { journal: string; aide: string; session: string; verrouiller: string };
}) {
  const o = offers(perms, collaborator);
  return (
    <>
      <Section title="Administration & Outils">
        {withHome && (
          <MenuEntry
            icon="accueil"
            label="Tableau de bord"
            active={nav.ecran === 'accueil'}
            onClick={() => actions.allerA('accueil', true)}
          />
        )}
        {o.parametres && (
          <MenuEntry
            icon="parametres"
            label="Paramètres"
            active={nav.ecran === 'parametres'}
            onClick={() => actions.allerA('parametres')}
          />
        )}
        {o.equipe && (
          <MenuEntry
            icon="equipe"
            label="Équipe & Wi-Fi"
            active={nav.ecran === 'equipe'}
            onClick={() => actions.allerA('equipe')}
          />
        )}
        {o.journal && (
          <MenuEntry
            icon="journal"
            label={labels.journal}
            active={nav.ecran === 'journal'}
            onClick={() => actions.allerA('journal')}
          />
        )}
        <MenuEntry
          icon="formation"
          label="Formation"
          active={nav.ecran === 'formation'}
          onClick={() => actions.allerA('formation')}
        />
        <MenuEntry
          icon="aide"
          label={labels.aide}
          active={nav.ecran === 'aide'}
          onClick={() => actions.allerA('aide')}
        />
        <MenuEntry
          icon="info"
          label="À propos"
          active={nav.ecran === 'apropos'}
          onClick={() => actions.allerA('apropos')}
        />
      </Section>
      <Section title={labels.session}>
        <MenuEntry
          icon={theme === 'sombre' ? 'mode-clair' : 'mode-sombre'}
          label={theme === 'sombre' ? 'Mode clair' : 'Mode sombre'}
          onClick={() => {
            actions.toggleTheme();
            actions.closeMenus();
          }}
        />
        <MenuEntry
          icon="cadenas"
          label={collaborator ? 'Déconnexion Wi-Fi' : labels.verrouiller}
          destructive
          onClick={actions.lock}
        />
      </Section>
    </>
  );
}

/**
 * A menu panel: its entries scroll inside it, and while some remain below a
 * fade with a chevron over its foot says so.
 */
function MenuPanel({ className, label, children }: { className: string; label: string; children: React.ReactNode }) {
  const defilement = useRef<HTMLDivElement>(null);
  const [next, setNext] = useState(false);
  useLayoutEffect(() => {
    const el = defilement.current;
    if (!el) return undefined;
    const evaluate = () => setNext(el.scrollTop + el.clientHeight < el.scrollHeight - 1);
    evaluate();
    el.addEventListener('scroll', evaluate, { passive: true });
    window.addEventListener('resize', evaluate);
    return () => {
      el.removeEventListener('scroll', evaluate);
      window.removeEventListener('resize', evaluate);
    };
  }, []);
  return (
    <nav className={`kovari-menu ${className}`} aria-label={label}>
      <div className="kovari-menu-defilement" ref={defilement}>
        {children}
      </div>
      {next && (
        <div className="kovari-menu-indice" aria-hidden="true">
          <span className="kovari-menu-indice-puce">
            <Icon name="chevron-bas" size={16} />
          </span>
        </div>
      )}
    </nav>
  );
}

/** The modules menu, under the header at the left. */
export function ModulesMenu({ nav, perms, collaborateur: collaborator, theme, modules, actions }: FrameProps) {
  return (
    <MenuPanel className="kovari-menu-modules" label="Menu principal">
      <Section title="Navigation">
        <MenuEntry
          icon="accueil"
          label="Tableau de bord"
          active={nav.ecran === 'accueil'}
          onClick={() => actions.allerA('accueil', true)}
        />
      </Section>
      <Section title="Modules métier">
        {modules.map((m) => (
          <MenuEntry
            key={m.id}
            icon={m.icone}
            label={m.nom}
            active={isActive(nav, 'module', m.id)}
            onClick={() => actions.ouvrirModule(m.id)}
          />
        ))}
      </Section>
      <ToolsAndSession
        {...{ nav, perms, collaborateur: collaborator, theme, actions }}
        libelles={{
          journal: 'Journal SHA-256',
          aide: 'Aide interactive',
          session: 'Session & Affichage',
          verrouiller: 'Verrouiller la session',
        }}
      />
    </MenuPanel>
  );
}

/** The "Plus" menu, above the bottom bar at the right. */
export function MoreMenu({ nav, perms, collaborateur: collaborator, theme, modules, actions }: FrameProps) {
  return (
    <MenuPanel className="kovari-menu-plus" label="Menu Plus">
      <Section title="Autres modules">
        {modules.slice(3, 5).map((m) => (
          <MenuEntry
            key={m.id}
            icon={m.icone}
            label={m.nom}
            active={isActive(nav, 'module', m.id)}
            onClick={() => actions.ouvrirModule(m.id)}
          />
        ))}
      </Section>
      <ToolsAndSession
        {...{ nav, perms, collaborateur: collaborator, theme, actions }}
        withHome
        libelles={{
          journal: 'Audit SHA-256',
          aide: 'Aide',
          session: 'Affichage & Session',
          verrouiller: 'Verrouiller',
        }}
      />
    </MenuPanel>
  );
}

function SidebarEntry({
  icon,
  label,
  short,
  title,
  active,
  onClick,
}: {
  icon: string;
  label: string;
  short?: string;
  title?: string;
  active: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        className={`kovari-laterale-entree${active ? ' kovari-actif' : ''}`}
        aria-current={active ? 'page' : undefined}
        aria-label={label}
        title={title ?? label}
        onClick={onClick}
      >
        <Icon name={icon} />
        <span className="kovari-laterale-libelle kovari-large-1024">{label}</span>
        <span className="kovari-laterale-libelle kovari-etroit-1024">{short ?? label}</span>
      </button>
    </li>
  );
}

/** The side bar (from 640 px), without any settings entry. */
export function Sidebar({ nav, perms, collaborateur: collaborator, modules, replie: collapsed, actions }: FrameProps) {
  const o = offers(perms, collaborator);
  return (
    <nav className={`kovari-barre-laterale${collapsed ? ' kovari-replie' : ''}`} aria-label="Navigation principale">
      <ul>
        <SidebarEntry
          icon="accueil"
          label="Accueil"
          active={nav.ecran === 'accueil'}
          onClick={() => actions.allerA('accueil', true)}
        />
        {modules.map((m) => (
          <SidebarEntry
            key={m.id}
            icon={m.icone}
            label={m.nom}
            short={m.nomCourt}
            title={m.nom}
            active={isActive(nav, 'module', m.id)}
            onClick={() => actions.ouvrirModule(m.id)}
          />
        ))}
        {o.equipe && (
          <SidebarEntry
            icon="equipe"
            label="Équipe"
            active={nav.ecran === 'equipe'}
            onClick={() => actions.allerA('equipe')}
          />
        )}
        {o.journal && (
          <SidebarEntry
            icon="journal"
            label="Audit"
            active={nav.ecran === 'journal'}
            onClick={() => actions.allerA('journal')}
          />
        )}
        <SidebarEntry
          icon="formation"
          label="Formation"
          active={nav.ecran === 'formation'}
          onClick={() => actions.allerA('formation')}
        />
        <SidebarEntry icon="aide" label="Aide" active={nav.ecran === 'aide'} onClick={() => actions.allerA('aide')} />
        <SidebarEntry
          icon="info"
          label="À propos"
          active={nav.ecran === 'apropos'}
          onClick={() => actions.allerA('apropos')}
        />
      </ul>
    </nav>
  );
}

/** Whether the phone bottom bar is offered on the current screen. */
export function bottomBarVisible(nav: NavigationState): boolean {
  if (!SCREEN_REGISTRY[nav.ecran].afficherBarreInferieure) return false;
  return !(nav.ecran === 'module' && nav.sousVue !== 'liste');
}

/** The phone bottom bar: the first three modules, then "Plus". */
export function BottomBar({ nav, modules, actions }: FrameProps) {
  return (
    <nav className="kovari-barre-inferieure" aria-label="Barre inférieure">
      {modules.slice(0, 3).map((m) => {
        const active = isActive(nav, 'module', m.id);
        return (
          <button
            key={m.id}
            type="button"
            className={`kovari-barre-inferieure-entree${active ? ' kovari-actif' : ''}`}
            aria-current={active ? 'page' : undefined}
            title={m.nom}
            onClick={() => actions.ouvrirModule(m.id)}
          >
            <span className="kovari-pilule">
              <Icon name={m.icone} />
            </span>
            <span>{m.nomCourt}</span>
          </button>
        );
      })}
      <button
        type="button"
        className={`kovari-barre-inferieure-entree${nav.menuPlus ? ' kovari-actif' : ''}`}
        aria-expanded={nav.menuPlus}
        onClick={actions.toggleMoreMenu}
      >
        <span className="kovari-pilule">
          <Icon name="bouton-plus" />
        </span>
        <span>Plus</span>
      </button>
    </nav>
  );
}

/** The phone context bar of secondary screens. */
export function ContextBar({ nav, actions }: FrameProps) {
  const entry = SCREEN_REGISTRY[nav.ecran];
  return (
    <div className="kovari-barre-contextuelle">
      <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={actions.retour}>
        <Icon name="chevron-gauche" size={16} />
        <span>Retour</span>
      </button>
      <p className="kovari-barre-contextuelle-titre">{entry.titreDefaut}</p>
      {entry.afficherBoutonAccueil ? (
        <button
          type="button"
          className="kovari-bouton kovari-bouton-discret"
          onClick={() => actions.allerA('accueil', true)}
        >
          <Icon name="accueil" size={16} />
          <span>Accueil</span>
        </button>
      ) : (
        <span className="kovari-barre-contextuelle-vide" />
      )}
    </div>
  );
}

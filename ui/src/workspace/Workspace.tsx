// The screen of one module: list, record form and record sheet, driven only by
// the module definition. The shell hands down the user, the role's
// permissions, the currency, the training flag and, on a collaborator's
// device, the owner's tables and the sink that sends changes to the owner.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { statusField, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import type { ConflictItem } from '../data/conflictItem';
import { db, onTablesWritten } from '../data/db';
import { versionOf } from '../data/envelope';
import { readRecordsForList } from '../data/recordStore';
import { moneyText } from '../data/money';
import { openExternalLink, saveFile, utf8ToBase64 } from '../host/saveFile';
import { Dialog as Dialogue } from '../components/Dialogs';
import { BACK_MODULE_EVENT } from '../contracts/backEvents';
import { progressLabel, useActionGuard } from '../components/useActionGuard';
import { localStore } from '../data/storage';
import { csvFileName, CSV_FAILED_MESSAGE, CSV_MIME, importCsv, writeCsv } from './csv';
import { ALL_STATUSES, countLine, displayKey, loadOrder, recordSummary, whatsappLink } from './listView';
import { clearListMemories, prepareSearchLines } from './listController';
import { useRecordList } from './useRecordList';
import { useRecordForm } from './useRecordForm';
import type { FormState } from './formController';
import { RecordForm } from './RecordForm';
import { RecordSheet } from './RecordSheet';
import { RecordTable } from './RecordTable';
import { AlignmentBar, useAlignment } from './AlignmentBar';
import { deleteThroughWorkspace, saveThroughWorkspace, type ExternalMutationSink, type SaveContext } from './savePath';
import './workspace.css';

export type WorkspaceView = 'liste' | 'formulaire' | 'fiche';

/** What the workspace reports to the shell. */
export interface WorkspaceSignals {
  modificationsNonEnregistrees(dirty: boolean): void;
  sousVue(vue: WorkspaceView, titre: string): void;
  donneesModifiees(): void;
  /** A save met a record that moved on since the form read it: the shell shows the conflict. */
  conflit?(item: ConflictItem): void;
  /** Open this module in training mode; absent when the shell does not offer training. */
  entrainement?(moduleId: string): void;
}

/**
 * Places for the document tools (orientation, alignment, preview, print, PDF):
 * the documents subsystem fills them; the workspace only gives them the records.
 */
export interface DocumentSlots {
  /** The list orientation choice, placed before "Alignement". */
  orientationListe?(): ReactNode;
  liste?(affiches: readonly RecordValues[], avis: (texte: string) => void): ReactNode;
  selection?(selectionnes: readonly RecordValues[], avis: (texte: string) => void): ReactNode;
  fiche?(record: RecordValues, avis: (texte: string) => void): ReactNode;
  ligne?(record: RecordValues, fermer: () => void, avis: (texte: string) => void): ReactNode;
}

export interface WorkspaceProps {
  module: ModuleDefinition;
  /** `identifiant` of the signed-in account. */
  utilisateur: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  devise: string;
  nomOrganisme: string;
  /** Dialling code of the shop's country, for telephone placeholders. */
  indicatif?: string;
  formation: boolean;
  /** Phone layout of the shell. */
  telephone: boolean;
  /** Collaborator device: the owner's records per table, and the sink of changes. */
  tablesDistantes?: Readonly<Record<string, readonly RecordValues[]>>;
  sink?: ExternalMutationSink;
  signaux: WorkspaceSignals;
  documents?: DocumentSlots;
  /** Id of a record whose sheet opens once the list is loaded. */
  ficheInitiale?: string;
  /** Values the shell adds to a record before it is saved (the form's values and the stored record). */
  completerEnregistrement?: (valeurs: RecordValues, precedent: RecordValues | undefined) => Promise<RecordValues>;
}

/** Forgets every module's list state (used by tests). */
export function resetListMemory(): void {
  clearListMemories();
}

interface DeleteRequest {
  ids: string[];
  libelle: string;
}

const idOf = (r: RecordValues) => String(r.id ?? '');

function useWindowWidth(): number {
  const [w, setW] = useState(() => (typeof window === 'undefined' ? 1024 : window.innerWidth || 1024));
  useEffect(() => {
    const on = () => setW(window.innerWidth || 1024);
    window.addEventListener('resize', on);
    window.addEventListener('orientationchange', on);
    return () => {
      window.removeEventListener('resize', on);
      window.removeEventListener('orientationchange', on);
    };
  }, []);
  return w;
}

export function Workspace(props: WorkspaceProps) {
  const { module, formation, telephone, devise, peutEcrire, peutSupprimer, signaux } = props;
  const largeur = useWindowWidth();
  const distant = Boolean(props.tablesDistantes) && !formation;
  const ctx: SaveContext = useMemo(
    () => ({ table: module.table, utilisateur: props.utilisateur, formation, sink: props.sink }),
    [module.table, props.utilisateur, formation, props.sink],
  );

  const [liste, listeEtat] = useRecordList(module);
  const { charges, chargement, lectureEchouee, recherche, filtre, tri, selection, affiches } = listeEtat;
  const [formulaire, form] = useRecordForm(module, formation, localStore);
  const [vue, setVue] = useState<WorkspaceView>('liste');
  const [fiche, setFiche] = useState<RecordValues | null>(null);
  const [suppression, setSuppression] = useState<DeleteRequest | null>(null);
  const [actionsLigne, setActionsLigne] = useState<RecordValues | null>(null);
  const [outils, setOutils] = useState(false);
  const alignement = useAlignment(module);
  const [avis, setAvis] = useState('');
  // Saving, deleting, importing and exporting: one at a time, each once.
  const garde = useActionGuard();
  const enregistrement = garde.enCours?.action === 'enregistrement';
  const ficheDemandee = useRef(props.ficheInitiale);
  const fichierCsv = useRef<HTMLInputElement>(null);

  // ------------------------------------------------------------------ loading

  // Writes to the table from anywhere (a collected change, a packet, another tab) reload the list.
  const [ecritures, setEcritures] = useState(0);
  useEffect(() => {
    if (distant) return;
    return onTablesWritten(db, (tables) => {
      // While an action of this screen writes (an import saves row after row),
      // the list is read once at its end, not after every row.
      if (tables.has(module.table) && !garde.actif()) setEcritures((n) => n + 1);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the guard is read when the table is written, not subscribed to
  }, [distant, module.table]);

  // A save's own reload runs after the owner's tables may have moved on: it reads the newest.
  const tablesDistantes = useRef(props.tablesDistantes);
  tablesDistantes.current = props.tablesDistantes;
  const charger = useCallback(async () => {
    let list: RecordValues[];
    if (distant) {
      // The owner's records as last read; training records never travel.
      list = loadOrder(tablesDistantes.current?.[module.table] ?? [], false);
    } else {
      list = loadOrder(await readRecordsForList(module.table), formation);
    }
    liste.charger(list);
    prepareSearchLines(list);
    return list;
    // The store may have changed behind the list: its announcement reads it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- these two are the signals that the list must be read again
  }, [distant, props.tablesDistantes, module.table, formation, ecritures]);

  useEffect(() => {
    let vivant = true;
    charger()
      .then((list) => {
        if (!vivant) return;
        // A record shown in the sheet follows the newer state of the same id.
        setFiche((f) => (f ? (list.find((r) => idOf(r) === idOf(f)) ?? f) : f));
        const demandee = ficheDemandee.current;
        ficheDemandee.current = undefined;
        const trouvee = demandee ? list.find((r) => idOf(r) === demandee) : undefined;
        if (trouvee) {
          setFiche(trouvee);
          setVue('fiche');
        }
      })
      .catch(() => {
        if (!vivant) return;
        liste.echec();
      });
    return () => {
      vivant = false;
    };
  }, [charger, liste]);

  // ------------------------------------------------------------ displayed list

  // Sorting, filtering and the figures live in the list controller. The figures follow
  // the list one frame later: a keystroke shows the new list first.
  const chiffres = liste.chiffresCles(useDeferredValue(affiches));
  // Counted against the loaded records only when the settings or the records change, not at every keystroke.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- alignement is a new object at each render; its layout is what counts
  const nombreReglages = useMemo(() => alignement.compte(charges), [alignement.state.layout, charges]);

  // ------------------------------------------------------------------- views

  const titreVue = useCallback(
    (v: WorkspaceView, f: FormState | null) => {
      if (v === 'formulaire') return `${f?.editId ? 'Modifier' : 'Nouveau'} — ${module.objetCentral}`;
      if (v === 'fiche') return `Fiche — ${module.objetCentral}`;
      return module.nom;
    },
    [module],
  );

  useEffect(() => {
    signaux.sousVue(vue, titreVue(vue, form));
    // Reported on view changes only.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- not on every keystroke in the form
  }, [vue, form?.editId]);

  const dirty = Boolean(form?.dirty);
  const signauxRef = useRef(signaux);
  signauxRef.current = signaux;
  useEffect(() => {
    signauxRef.current.modificationsNonEnregistrees(dirty);
  }, [dirty]);

  const quitterListe = () => {
    liste.positionDefilement = window.scrollY;
  };

  const versListe = useCallback(() => {
    setVue('liste');
    formulaire.fermer();
    const y = liste.positionDefilement;
    requestAnimationFrame(() => window.scrollTo({ top: y, left: 0, behavior: 'instant' }));
  }, [formulaire, liste]);

  // Restore the list's scroll position when the module opens.
  useEffect(() => {
    if (!chargement && liste.positionDefilement) {
      const y = liste.positionDefilement;
      requestAnimationFrame(() => window.scrollTo({ top: y, left: 0, behavior: 'instant' }));
    }
  }, [chargement, liste]);

  const ouvrirNouveau = () => {
    if (!peutEcrire) {
      setAvis("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    quitterListe();
    formulaire.ouvrirNouveau(charges);
    setActionsLigne(null);
    // The notice of the last action would lie over the form's own buttons on a phone.
    setAvis('');
    setVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  const ouvrirEdition = (r: RecordValues) => {
    if (!peutEcrire) {
      setAvis("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    if (vue === 'liste') quitterListe();
    formulaire.ouvrirEdition(r);
    setActionsLigne(null);
    // The notice of the last action would lie over the form's own buttons on a phone.
    setAvis('');
    setVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  const ouvrirFiche = (r: RecordValues) => {
    if (vue === 'liste') quitterListe();
    setFiche(r);
    setActionsLigne(null);
    setVue('fiche');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  /** Leaves the form, through the unsaved-changes dialog unless forced. */
  const quitterFormulaire = (force = false) => {
    if (formulaire.peutQuitter(force)) versListe();
  };

  // -------------------------------------------------------------------- form

  // eslint-disable-next-line react-hooks/exhaustive-deps -- the controller is mutable: its figures change with each form state
  const calcules = useMemo(() => formulaire.calcules(), [form, formulaire]);

  const changer = (cle: string, valeur: unknown) => formulaire.changer(cle, valeur);

  const enregistrer = () =>
    garde.run('enregistrement', async () => {
      if (!form) return;
      if (!peutEcrire) {
        setAvis('Rôle Lecteur : enregistrement refusé (lecture seule).');
        return;
      }
      const r = await formulaire.enregistrer({
        precedent: form.editId ? charges.find((c) => idOf(c) === form.editId) : undefined,
        completer: props.completerEnregistrement,
        sauver: (record, base) => saveThroughWorkspace(ctx, record, base),
      });
      if (!r || r.etat === 'invalide') return;
      setAvis(r.message);
      if (r.etat === 'refuse') {
        if (r.conflitLocal) signaux.conflit?.(r.conflitLocal);
        if (r.conflit) versListe();
        return;
      }
      if (r.etat === 'erreur') return;
      if (r.record) setFiche(r.record);
      await charger().catch(() => undefined);
      signaux.donneesModifiees();
      versListe();
    });

  // ------------------------------------------------------------------ delete

  const demanderSuppression = (ids: string[], libelle: string) => {
    if (!peutSupprimer) {
      setAvis("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setActionsLigne(null);
    setSuppression({ ids, libelle });
  };

  const confirmerSuppression = () =>
    garde.run('suppression', async () => {
      if (!suppression) return;
      const { ids } = suppression;
      try {
        const affichees = new Map(charges.map((c) => [idOf(c), c]));
        const r = await deleteThroughWorkspace(ctx, ids, (id) => {
          const vu = affichees.get(id);
          return vu
            ? { version: versionOf(vu), op_uuid: typeof vu.op_uuid === 'string' ? vu.op_uuid : undefined }
            : undefined;
        });
        setSuppression(null);
        for (const c of r.conflits ?? []) signaux.conflit?.(c);
        const gone = new Set(r.supprimes);
        liste.retirer(gone);
        if (fiche && gone.has(idOf(fiche))) {
          setFiche(null);
          if (vue === 'fiche') versListe();
        }
        if (r.supprimes.length > 0) {
          await charger().catch(() => undefined);
          signaux.donneesModifiees();
        }
        setAvis(r.message);
      } catch {
        // A failing store leaves the screen as it was.
        setSuppression(null);
      }
    });

  // ---------------------------------------------------------------------- CSV

  const exporterCsv = () =>
    garde.run('export', async () => {
      const text = writeCsv(module, affiches);
      const r = await saveFile(csvFileName(module), CSV_MIME, utf8ToBase64(text), false);
      setAvis(r.ok ? `${affiches.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
    });

  const importerCsv = (file: File) =>
    garde.run('import', async (progres) => {
      if (!peutEcrire) {
        setAvis('Rôle Lecteur : import CSV refusé.');
        return;
      }
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch {
        setAvis(CSV_FAILED_MESSAGE);
        return;
      }
      const result = await importCsv(module, bytes, (record) => saveThroughWorkspace(ctx, record), {
        existing: charges,
        progres,
      });
      if (result.enregistrees > 0 || result.interrompu) {
        await charger().catch(() => undefined);
        signaux.donneesModifiees();
      }
      setAvis(result.message);
    });

  // ----------------------------------------------------------- back request

  const state = useRef({ form, outils, suppression, actionsLigne, vue });
  state.current = { form, outils, suppression, actionsLigne, vue };
  const handlers = useRef({ quitterFormulaire, versListe });
  handlers.current = { quitterFormulaire, versListe };

  useEffect(() => {
    const onBack = (e: Event) => {
      const s = state.current;
      if (s.form?.dialogue) formulaire.fermerDialogue();
      else if (s.outils) setOutils(false);
      else if (s.suppression) setSuppression(null);
      else if (s.actionsLigne) setActionsLigne(null);
      else if (s.vue === 'formulaire') handlers.current.quitterFormulaire();
      else if (s.vue === 'fiche') handlers.current.versListe();
      else return;
      e.preventDefault();
    };
    window.addEventListener(BACK_MODULE_EVENT, onBack);
    return () => window.removeEventListener(BACK_MODULE_EVENT, onBack);
  }, [formulaire]);

  // ------------------------------------------------------------------ render

  // A live region that is always there, so that each new notice is read out.
  const ligneAvis = (
    <div className="kovari-ws-avis-zone" role="status" aria-live="polite">
      {avis && (
        <div className="kovari-avis">
          <p>{avis}</p>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-discret"
            aria-label="Fermer le message"
            onClick={() => setAvis('')}
          >
            Fermer
          </button>
        </div>
      )}
    </div>
  );

  const dialogues = (
    <>
      {suppression && (
        <Dialogue
          titre="Confirmer la suppression"
          onFermer={() => {
            if (!garde.occupe) setSuppression(null);
          }}
          actions={
            <>
              <button
                type="button"
                className="kovari-bouton"
                disabled={garde.occupe}
                onClick={() => setSuppression(null)}
              >
                Annuler
              </button>
              <button
                type="button"
                className="kovari-bouton kovari-bouton-danger"
                disabled={garde.occupe}
                onClick={() => void confirmerSuppression()}
              >
                {garde.enCours?.action === 'suppression'
                  ? progressLabel('Suppression', garde.enCours)
                  : 'Confirmer la suppression'}
              </button>
            </>
          }
        >
          <p>
            Voulez-vous supprimer définitivement <strong>{suppression.libelle}</strong> ? Cette opération est
            enregistrée dans le journal d'audit SHA-256.
          </p>
        </Dialogue>
      )}
      {form?.dialogue && (
        <Dialogue
          titre="Modifications non enregistrées"
          onFermer={() => formulaire.fermerDialogue()}
          actions={
            <>
              <button type="button" className="kovari-bouton" onClick={() => formulaire.fermerDialogue()}>
                Continuer la saisie
              </button>
              <button
                type="button"
                className="kovari-bouton kovari-bouton-danger"
                onClick={() => quitterFormulaire(true)}
              >
                Abandonner
              </button>
              <button
                type="button"
                className="kovari-bouton kovari-bouton-primaire"
                disabled={enregistrement}
                onClick={() => void enregistrer()}
              >
                Enregistrer
              </button>
            </>
          }
        >
          <p>
            Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
            modifications ?
          </p>
        </Dialogue>
      )}
      {actionsLigne && (
        <Dialogue
          titre={displayKey(actionsLigne, module)}
          onFermer={() => setActionsLigne(null)}
          actions={
            <button type="button" className="kovari-bouton" onClick={() => setActionsLigne(null)}>
              Fermer
            </button>
          }
        >
          <div className="kovari-ws-feuille-actions">
            <button type="button" className="kovari-bouton" onClick={() => setActionsLigne(null)}>
              Retour
            </button>
            <button type="button" className="kovari-bouton" onClick={() => ouvrirFiche(actionsLigne)}>
              Ouvrir la fiche détaillée
            </button>
            {peutEcrire && (
              <button type="button" className="kovari-bouton" onClick={() => ouvrirEdition(actionsLigne)}>
                Modifier l'enregistrement
              </button>
            )}
            {props.documents?.ligne?.(actionsLigne, () => setActionsLigne(null), setAvis)}
            {peutSupprimer && (
              <button
                type="button"
                className="kovari-bouton kovari-bouton-danger"
                onClick={() => demanderSuppression([idOf(actionsLigne)], displayKey(actionsLigne, module))}
              >
                Supprimer
              </button>
            )}
          </div>
        </Dialogue>
      )}
    </>
  );

  if (vue === 'formulaire' && form) {
    return (
      <>
        <RecordForm
          module={module}
          valeurs={calcules}
          erreurs={form.erreurs}
          devise={devise}
          indicatif={props.indicatif}
          largeurFenetre={largeur}
          titre={titreVue('formulaire', form)}
          enregistrement={enregistrement}
          onChange={changer}
          onEnregistrer={() => void enregistrer()}
          onAnnuler={() => quitterFormulaire()}
          onEntrainement={
            !form.editId && !formation && signaux.entrainement ? () => signaux.entrainement?.(module.id) : undefined
          }
          avis={ligneAvis}
        />
        {dialogues}
      </>
    );
  }

  if (vue === 'fiche' && fiche) {
    return (
      <>
        <RecordSheet
          module={module}
          record={fiche}
          devise={devise}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          onRetour={versListe}
          onModifier={() => ouvrirEdition(fiche)}
          onSupprimer={() => demanderSuppression([idOf(fiche)], `cette fiche (${module.objetCentral})`)}
          onWhatsApp={() => {
            void openExternalLink(whatsappLink(recordSummary(module, fiche, props.nomOrganisme, devise)));
            setAvis('WhatsApp ouvert avec le récapitulatif de la fiche.');
          }}
          outilsDocuments={props.documents?.fiche?.(fiche, setAvis)}
          avis={ligneAvis}
        />
        {dialogues}
      </>
    );
  }

  const statut = statusField(module);
  const selectionnes = liste.selectionnes();
  const rien = affiches.length === 0;
  const boutonsOutils = (
    <>
      {peutEcrire && (
        <button
          type="button"
          className="kovari-bouton"
          disabled={garde.occupe}
          onClick={() => {
            setOutils(false);
            fichierCsv.current?.click();
          }}
        >
          {garde.enCours?.action === 'import' ? progressLabel('Import', garde.enCours) : 'Importer CSV'}
        </button>
      )}
      <button
        type="button"
        className="kovari-bouton"
        disabled={rien || garde.occupe}
        onClick={() => {
          setOutils(false);
          void exporterCsv();
        }}
      >
        {garde.enCours?.action === 'export' ? progressLabel('Export', garde.enCours) : 'CSV'}
      </button>
      {props.documents?.orientationListe?.()}
      <button
        type="button"
        className={`kovari-bouton${alignement.state.actif ? ' kovari-bouton-primaire' : ''}`}
        aria-pressed={alignement.state.actif}
        title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
        onClick={() => {
          setOutils(false);
          alignement.basculer(affiches);
        }}
      >
        {nombreReglages > 0 ? `Alignement (${nombreReglages})` : 'Alignement'}
      </button>
      {props.documents?.liste?.(affiches, (t) => {
        setOutils(false);
        setAvis(t);
      })}
    </>
  );

  return (
    <section className="kovari-ecran kovari-ws" aria-label={module.nom}>
      <div className="kovari-ws-entete">
        <div>
          <h2 className="kovari-ecran-titre">{module.nom}</h2>
          {!chargement && (
            <p className="kovari-texte-discret" data-testid="ligne-entete">
              {countLine(affiches, peutEcrire)}
            </p>
          )}
        </div>
        {telephone ? (
          <div className="kovari-ws-tiroir">
            {/* While an import or export runs, the drawer's button shows it. */}
            <button
              type="button"
              className="kovari-bouton"
              aria-expanded={outils}
              disabled={garde.occupe}
              onClick={() => setOutils((o) => !o)}
            >
              {garde.enCours && garde.enCours.action !== 'enregistrement' && garde.enCours.action !== 'suppression'
                ? progressLabel(garde.enCours.action === 'import' ? 'Import' : 'Export', garde.enCours)
                : outils
                  ? 'Outils ▴'
                  : 'Outils ▾'}
            </button>
            {outils && (
              // Choosing a tool (any button of the drawer) closes the drawer; the buttons take the keyboard themselves.
              // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions
              <div
                className="kovari-ws-outils kovari-ws-outils-tiroir"
                onClick={(e) => {
                  if (e.target instanceof Element && e.target.closest('button')) setOutils(false);
                }}
              >
                {boutonsOutils}
              </div>
            )}
          </div>
        ) : (
          <div className="kovari-ws-outils">{boutonsOutils}</div>
        )}
        <input
          ref={fichierCsv}
          type="file"
          accept=".csv,text/csv"
          className="kovari-fichier-cache"
          data-testid="fichier-csv"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            if (file && !garde.occupe) void importerCsv(file);
          }}
        />
      </div>
      {ligneAvis}
      {alignement.state.actif && <AlignmentBar module={module} controls={alignement} />}
      <div className="kovari-cartes-chiffres kovari-ws-chiffres">
        {chiffres.map((k) => (
          <div key={k.libelle} className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">{k.libelle}</span>
            <span className="kovari-carte-chiffre-valeur">
              {k.estMontant ? moneyText(k.valeur, devise) : String(k.valeur)}
            </span>
          </div>
        ))}
      </div>
      <div className="kovari-ws-barre">
        <input
          type="search"
          className="kovari-ws-recherche"
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${module.nom}`}
          value={recherche}
          onChange={(e) => liste.chercher(e.target.value)}
        />
        <select
          className="kovari-ws-filtre"
          aria-label="Filtrer par statut"
          value={filtre}
          onChange={(e) => liste.filtrer(e.target.value)}
        >
          <option value={ALL_STATUSES}>Tous</option>
          {(statut.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        {peutEcrire && (
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire kovari-ws-ajouter kovari-infobulle"
            aria-label={`Ajouter ${module.objetCentral}`}
            data-infobulle={`Ajouter ${module.objetCentral}`}
            onClick={ouvrirNouveau}
          >
            +
          </button>
        )}
      </div>
      {selectionnes.length > 0 && (
        <div className="kovari-ws-selection">
          {peutSupprimer && (
            <button
              type="button"
              className="kovari-bouton kovari-bouton-danger"
              onClick={() => demanderSuppression(selectionnes, `${selectionnes.length} élément(s) sélectionné(s)`)}
            >
              Supprimer ({selectionnes.length})
            </button>
          )}
          {props.documents?.selection?.(liste.enregistrementsSelectionnes(), setAvis)}
        </div>
      )}
      {chargement ? (
        <p className="kovari-texte-discret">Chargement des données locales...</p>
      ) : lectureEchouee ? (
        <div className="kovari-carte kovari-ws-vide" role="alert">
          <p>
            Lecture des données locales impossible : les enregistrements de {module.nom} n'ont pas pu être affichés.
          </p>
          <button type="button" className="kovari-bouton" onClick={() => setEcritures((n) => n + 1)}>
            Réessayer
          </button>
        </div>
      ) : charges.length === 0 ? (
        <div className="kovari-carte kovari-ws-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {peutEcrire && (
            <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={ouvrirNouveau}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : rien ? (
        <div className="kovari-carte kovari-ws-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" className="kovari-bouton" onClick={() => liste.effacerFiltres()}>
            Effacer les filtres
          </button>
        </div>
      ) : (
        <RecordTable
          module={module}
          enregistrements={affiches}
          devise={devise}
          telephone={telephone && !alignement.state.actif}
          alignement={{ actif: alignement.state.actif, style: alignement.style, cibler: alignement.cibler }}
          peutEcrire={peutEcrire}
          colonne={tri.colonne}
          sens={tri.sens}
          selection={selection}
          toutSelectionne={liste.toutSelectionne()}
          onTrier={(cle) => liste.trier(cle)}
          onBasculer={(id) => liste.basculer(id)}
          onToutBasculer={() => liste.toutBasculer()}
          onOuvrir={ouvrirFiche}
          onModifier={ouvrirEdition}
          onActions={setActionsLigne}
        />
      )}
      {dialogues}
    </section>
  );
}

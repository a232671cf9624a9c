// The screen of one module: list, record form and record sheet, driven only by
// the module definition. The shell hands down the user, the role's
// permissions, the currency, the training flag and, on a collaborator's
// device, the owner's tables and the sink that sends changes to the owner.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { statusField, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import type { ConflictItem } from '../data/conflictItem';
import { db, onTablesWritten } from '../data/db';
import { versionOf } from '../data/envelope';
import { readRecordsForList } from '../data/recordStore';
import { moneyText } from '../data/money';
import { openExternalLink, saveFile, utf8ToBase64 } from '../host/saveFile';
import { Dialog } from '../components/Dialogs';
import { BACK_MODULE_EVENT } from '../contracts/backEvents';
import type { DocumentSlots } from '../contracts/documentSlots';
import { progressLabel, useActionGuard } from '../components/useActionGuard';
import { useFilePicker } from '../components/FilePicker';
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
import { idOf } from '../data/values';

export type WorkspaceView = 'liste' | 'formulaire' | 'fiche';

/** What the workspace reports to the shell. */
export interface WorkspaceSignals {
  unsavedChanges(dirty: boolean): void;
  subView(view: WorkspaceView, title: string): void;
  dataChanged(): void;
  /** A save met a record that moved on since the form read it: the shell shows the conflict. */
  conflict?(item: ConflictItem): void;
  /** Open this module in training mode; absent when the shell does not offer training. */
  training?(moduleId: string): void;
}

export interface WorkspaceProps {
  module: ModuleDefinition;
  /** `identifiant` of the signed-in account. */
  user: string;
  canWrite: boolean;
  canDelete: boolean;
  currency: string;
  organisationName: string;
  /** Dialling code of the shop's country, for telephone placeholders. */
  dialCode?: string;
  training: boolean;
  /** Phone layout of the shell. */
  phone: boolean;
  /** Collaborator device: the owner's records per table, and the sink of changes. */
  remoteTables?: Readonly<Record<string, readonly RecordValues[]>>;
  sink?: ExternalMutationSink;
  signals: WorkspaceSignals;
  documents?: DocumentSlots;
  /** Id of a record whose sheet opens once the list is loaded. */
  initialSheet?: string;
  /** Values the shell adds to a record before it is saved (the form's values and the stored record). */
  completeRecord?: (values: RecordValues, previous: RecordValues | undefined) => Promise<RecordValues>;
}

/** Forgets every module's list state (used by tests). */
export function resetListMemory(): void {
  clearListMemories();
}

interface DeleteRequest {
  ids: string[];
  label: string;
}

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
  const { module, training, phone, currency, canWrite, canDelete, signals } = props;
  const width = useWindowWidth();
  const remote = Boolean(props.remoteTables) && !training;
  const ctx: SaveContext = useMemo(
    () => ({ table: module.table, user: props.user, training, sink: props.sink }),
    [module.table, props.user, training, props.sink],
  );

  const [recordList, listState] = useRecordList(module);
  const { loaded, loading, readFailed, search, filter, sort, selection, shown } = listState;
  const [recordForm, form] = useRecordForm(module, training, localStore);
  const [view, setView] = useState<WorkspaceView>('liste');
  const [sheet, setSheet] = useState<RecordValues | null>(null);
  const [deletion, setDeletion] = useState<DeleteRequest | null>(null);
  const [rowActions, setRowActions] = useState<RecordValues | null>(null);
  const [tools, setTools] = useState(false);
  const alignment = useAlignment(module);
  const [notice, setNotice] = useState('');
  // Saving, deleting, importing and exporting: one at a time, each once.
  const guard = useActionGuard();
  const saving = guard.pending?.action === 'enregistrement';
  const requestedSheet = useRef(props.initialSheet);
  const csvPicker = useFilePicker({
    accept: '.csv,text/csv',
    label: 'Importer CSV',
    testId: 'fichier-csv',
    onFile: (file) => {
      if (!guard.busy) void startCsvImport(file);
    },
  });

  // ------------------------------------------------------------------ loading

  // Writes to the table from anywhere (a collected change, a packet, another tab) reload the list.
  const [writes, setWrites] = useState(0);
  useEffect(() => {
    if (remote) return;
    return onTablesWritten(db, (tables) => {
      // While an action of this screen writes (an import saves row after row),
      // the list is read once at its end, not after every row.
      if (tables.has(module.table) && !guard.isRunning()) setWrites((n) => n + 1);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the guard is read when the table is written, not subscribed to
  }, [remote, module.table]);

  // A save's own reload runs after the owner's tables may have moved on: it reads the newest.
  const remoteTables = useRef(props.remoteTables);
  remoteTables.current = props.remoteTables;
  const load = useCallback(async () => {
    let list: RecordValues[];
    if (remote) {
      // The owner's records as last read; training records never travel.
      list = loadOrder(remoteTables.current?.[module.table] ?? [], false);
    } else {
      list = loadOrder(await readRecordsForList(module.table), training);
    }
    recordList.load(list);
    prepareSearchLines(list);
    return list;
    // The store may have changed behind the list: its announcement reads it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- these two are the signals that the list must be read again
  }, [remote, props.remoteTables, module.table, training, writes]);

  useEffect(() => {
    let alive = true;
    load()
      .then((list) => {
        if (!alive) return;
        // A record shown in the sheet follows the newer state of the same id.
        setSheet((f) => (f ? (list.find((r) => idOf(r) === idOf(f)) ?? f) : f));
        const requested = requestedSheet.current;
        requestedSheet.current = undefined;
        const found = requested ? list.find((r) => idOf(r) === requested) : undefined;
        if (found) {
          setSheet(found);
          setView('fiche');
        }
      })
      .catch(() => {
        if (!alive) return;
        recordList.fail();
      });
    return () => {
      alive = false;
    };
  }, [load, recordList]);

  // ------------------------------------------------------------ displayed list

  // Sorting, filtering and the figures live in the list controller. The figures follow
  // the list one frame later: a keystroke shows the new list first.
  const figures = recordList.keyFigures(useDeferredValue(shown));
  // Counted against the loaded records only when the settings or the records change, not at every keystroke.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- alignement is a new object at each render; its layout is what counts
  const settingsCount = useMemo(() => alignment.compte(loaded), [alignment.state.layout, loaded]);

  // ------------------------------------------------------------------- views

  const viewTitle = useCallback(
    (v: WorkspaceView, f: FormState | null) => {
      if (v === 'formulaire') return `${f?.editId ? 'Modifier' : 'Nouveau'} — ${module.objetCentral}`;
      if (v === 'fiche') return `Fiche — ${module.objetCentral}`;
      return module.nom;
    },
    [module],
  );

  useEffect(() => {
    signals.subView(view, viewTitle(view, form));
    // Reported on view changes only.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- not on every keystroke in the form
  }, [view, form?.editId]);

  const dirty = Boolean(form?.dirty);
  const signalsRef = useRef(signals);
  signalsRef.current = signals;
  useEffect(() => {
    signalsRef.current.unsavedChanges(dirty);
  }, [dirty]);

  const leaveList = () => {
    recordList.scrollPosition = window.scrollY;
  };

  const toList = useCallback(() => {
    setView('liste');
    recordForm.close();
    const y = recordList.scrollPosition;
    requestAnimationFrame(() => window.scrollTo({ top: y, left: 0, behavior: 'instant' }));
  }, [recordForm, recordList]);

  // Restore the list's scroll position when the module opens.
  useEffect(() => {
    if (!loading && recordList.scrollPosition) {
      const y = recordList.scrollPosition;
      requestAnimationFrame(() => window.scrollTo({ top: y, left: 0, behavior: 'instant' }));
    }
  }, [loading, recordList]);

  const openNew = () => {
    if (!canWrite) {
      setNotice("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    leaveList();
    recordForm.openNew(loaded);
    setRowActions(null);
    // The notice of the last action would lie over the form's own buttons on a phone.
    setNotice('');
    setView('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  const openEdit = (r: RecordValues) => {
    if (!canWrite) {
      setNotice("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    if (view === 'liste') leaveList();
    recordForm.openEdit(r);
    setRowActions(null);
    // The notice of the last action would lie over the form's own buttons on a phone.
    setNotice('');
    setView('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  const openSheet = (r: RecordValues) => {
    if (view === 'liste') leaveList();
    setSheet(r);
    setRowActions(null);
    setView('fiche');
    window.scrollTo({ top: 0, behavior: 'instant' });
  };

  /** Leaves the form, through the unsaved-changes dialog unless forced. */
  const leaveForm = (force = false) => {
    if (recordForm.canLeave(force)) toList();
  };

  // -------------------------------------------------------------------- form

  // eslint-disable-next-line react-hooks/exhaustive-deps -- the controller is mutable: its figures change with each form state
  const computed = useMemo(() => recordForm.computed(), [form, recordForm]);

  const change = (key: string, value: unknown) => recordForm.change(key, value);

  const save = () =>
    guard.run('enregistrement', async () => {
      if (!form) return;
      if (!canWrite) {
        setNotice('Rôle Lecteur : enregistrement refusé (lecture seule).');
        return;
      }
      const r = await recordForm.save({
        previous: form.editId ? loaded.find((c) => idOf(c) === form.editId) : undefined,
        complete: props.completeRecord,
        save: (record, base) => saveThroughWorkspace(ctx, record, base),
      });
      if (!r || r.state === 'invalid') return;
      setNotice(r.message);
      if (r.state === 'refused') {
        if (r.localConflict) signals.conflict?.(r.localConflict);
        if (r.conflict) toList();
        return;
      }
      if (r.state === 'error') return;
      if (r.record) setSheet(r.record);
      await load().catch(() => undefined);
      signals.dataChanged();
      toList();
    });

  // ------------------------------------------------------------------ delete

  const requestDelete = (ids: string[], label: string) => {
    if (!canDelete) {
      setNotice("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setRowActions(null);
    setDeletion({ ids, label });
  };

  const confirmDelete = () =>
    guard.run('suppression', async () => {
      if (!deletion) return;
      const { ids } = deletion;
      try {
        const shownRecords = new Map(loaded.map((c) => [idOf(c), c]));
        const r = await deleteThroughWorkspace(ctx, ids, (id) => {
          const seen = shownRecords.get(id);
          return seen
            ? { version: versionOf(seen), op_uuid: typeof seen.op_uuid === 'string' ? seen.op_uuid : undefined }
            : undefined;
        });
        setDeletion(null);
        for (const c of r.conflicts ?? []) signals.conflict?.(c);
        const gone = new Set(r.deleted);
        recordList.remove(gone);
        if (sheet && gone.has(idOf(sheet))) {
          setSheet(null);
          if (view === 'fiche') toList();
        }
        if (r.deleted.length > 0) {
          await load().catch(() => undefined);
          signals.dataChanged();
        }
        setNotice(r.message);
      } catch {
        // A failing store leaves the screen as it was.
        setDeletion(null);
      }
    });

  // ---------------------------------------------------------------------- CSV

  const exportCsv = () =>
    guard.run('export', async () => {
      const text = writeCsv(module, shown);
      const r = await saveFile(csvFileName(module), CSV_MIME, utf8ToBase64(text), false);
      setNotice(r.ok ? `${shown.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
    });

  const startCsvImport = (file: File) =>
    guard.run('import', async (progress) => {
      if (!canWrite) {
        setNotice('Rôle Lecteur : import CSV refusé.');
        return;
      }
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch {
        setNotice(CSV_FAILED_MESSAGE);
        return;
      }
      const result = await importCsv(module, bytes, (record) => saveThroughWorkspace(ctx, record), {
        existing: loaded,
        progress,
      });
      if (result.saved > 0 || result.interrupted) {
        await load().catch(() => undefined);
        signals.dataChanged();
      }
      setNotice(result.message);
    });

  // ----------------------------------------------------------- back request

  const state = useRef({ form, outils: tools, suppression: deletion, actionsLigne: rowActions, vue: view });
  state.current = { form, outils: tools, suppression: deletion, actionsLigne: rowActions, vue: view };
  const handlers = useRef({ quitterFormulaire: leaveForm, versListe: toList });
  handlers.current = { quitterFormulaire: leaveForm, versListe: toList };

  useEffect(() => {
    const onBack = (e: Event) => {
      const s = state.current;
      if (s.form?.dialogOpen) recordForm.closeDialog();
      else if (s.outils) setTools(false);
      else if (s.suppression) setDeletion(null);
      else if (s.actionsLigne) setRowActions(null);
      else if (s.vue === 'formulaire') handlers.current.quitterFormulaire();
      else if (s.vue === 'fiche') handlers.current.versListe();
      else return;
      e.preventDefault();
    };
    window.addEventListener(BACK_MODULE_EVENT, onBack);
    return () => window.removeEventListener(BACK_MODULE_EVENT, onBack);
  }, [recordForm]);

  // ------------------------------------------------------------------ render

  // A live region that is always there, so that each new notice is read out.
  const noticeRow = (
    <div className="kovari-ws-avis-zone" role="status" aria-live="polite">
      {notice && (
        <div className="kovari-avis">
          <p>{notice}</p>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-discret"
            aria-label="Fermer le message"
            onClick={() => setNotice('')}
          >
            Fermer
          </button>
        </div>
      )}
    </div>
  );

  const dialogs = (
    <>
      {deletion && (
        <Dialog
          title="Confirmer la suppression"
          onClose={() => {
            if (!guard.busy) setDeletion(null);
          }}
          actions={
            <>
              <button type="button" className="kovari-bouton" disabled={guard.busy} onClick={() => setDeletion(null)}>
                Annuler
              </button>
              <button
                type="button"
                className="kovari-bouton kovari-bouton-danger"
                disabled={guard.busy}
                onClick={() => void confirmDelete()}
              >
                {guard.pending?.action === 'suppression'
                  ? progressLabel('Suppression', guard.pending)
                  : 'Confirmer la suppression'}
              </button>
            </>
          }
        >
          <p>
            Voulez-vous supprimer définitivement <strong>{deletion.label}</strong> ? Cette opération est enregistrée
            dans le journal d'audit SHA-256.
          </p>
        </Dialog>
      )}
      {form?.dialogOpen && (
        <Dialog
          title="Modifications non enregistrées"
          onClose={() => recordForm.closeDialog()}
          actions={
            <>
              <button type="button" className="kovari-bouton" onClick={() => recordForm.closeDialog()}>
                Continuer la saisie
              </button>
              <button type="button" className="kovari-bouton kovari-bouton-danger" onClick={() => leaveForm(true)}>
                Abandonner
              </button>
              <button
                type="button"
                className="kovari-bouton kovari-bouton-primaire"
                disabled={saving}
                onClick={() => void save()}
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
        </Dialog>
      )}
      {rowActions && (
        <Dialog
          title={displayKey(rowActions, module)}
          onClose={() => setRowActions(null)}
          actions={
            <button type="button" className="kovari-bouton" onClick={() => setRowActions(null)}>
              Fermer
            </button>
          }
        >
          <div className="kovari-ws-feuille-actions">
            <button type="button" className="kovari-bouton" onClick={() => setRowActions(null)}>
              Retour
            </button>
            <button type="button" className="kovari-bouton" onClick={() => openSheet(rowActions)}>
              Ouvrir la fiche détaillée
            </button>
            {canWrite && (
              <button type="button" className="kovari-bouton" onClick={() => openEdit(rowActions)}>
                Modifier l'enregistrement
              </button>
            )}
            {props.documents?.row?.(rowActions, () => setRowActions(null), setNotice)}
            {canDelete && (
              <button
                type="button"
                className="kovari-bouton kovari-bouton-danger"
                onClick={() => requestDelete([idOf(rowActions)], displayKey(rowActions, module))}
              >
                Supprimer
              </button>
            )}
          </div>
        </Dialog>
      )}
    </>
  );

  if (view === 'formulaire' && form) {
    return (
      <>
        <RecordForm
          module={module}
          values={computed}
          errors={form.errors}
          currency={currency}
          dialCode={props.dialCode}
          windowWidth={width}
          title={viewTitle('formulaire', form)}
          record={saving}
          onChange={change}
          onSave={() => void save()}
          onCancel={() => leaveForm()}
          onTraining={!form.editId && !training && signals.training ? () => signals.training?.(module.id) : undefined}
          notice={noticeRow}
        />
        {dialogs}
      </>
    );
  }

  if (view === 'fiche' && sheet) {
    return (
      <>
        <RecordSheet
          module={module}
          record={sheet}
          currency={currency}
          canWrite={canWrite}
          canDelete={canDelete}
          onBack={toList}
          onEdit={() => openEdit(sheet)}
          onDelete={() => requestDelete([idOf(sheet)], `cette fiche (${module.objetCentral})`)}
          onWhatsApp={() => {
            void openExternalLink(whatsappLink(recordSummary(module, sheet, props.organisationName, currency)));
            setNotice('WhatsApp ouvert avec le récapitulatif de la fiche.');
          }}
          documentTools={props.documents?.sheet?.(sheet, setNotice)}
          notice={noticeRow}
        />
        {dialogs}
      </>
    );
  }

  const status = statusField(module);
  const selected = recordList.selected();
  const nothing = shown.length === 0;
  const toolButtons = (
    <>
      {canWrite && (
        <button
          type="button"
          className="kovari-bouton"
          disabled={guard.busy}
          onClick={() => {
            setTools(false);
            csvPicker.open();
          }}
        >
          {guard.pending?.action === 'import' ? progressLabel('Import', guard.pending) : 'Importer CSV'}
        </button>
      )}
      <button
        type="button"
        className="kovari-bouton"
        disabled={nothing || guard.busy}
        onClick={() => {
          setTools(false);
          void exportCsv();
        }}
      >
        {guard.pending?.action === 'export' ? progressLabel('Export', guard.pending) : 'CSV'}
      </button>
      {props.documents?.listOrientation?.()}
      <button
        type="button"
        className={`kovari-bouton${alignment.state.active ? ' kovari-bouton-primaire' : ''}`}
        aria-pressed={alignment.state.active}
        title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
        onClick={() => {
          setTools(false);
          alignment.basculer(shown);
        }}
      >
        {settingsCount > 0 ? `Alignement (${settingsCount})` : 'Alignement'}
      </button>
      {props.documents?.list?.(shown, (t) => {
        setTools(false);
        setNotice(t);
      })}
    </>
  );

  return (
    <section className="kovari-ecran kovari-ws" aria-label={module.nom}>
      <div className="kovari-ws-entete">
        <div>
          <h2 className="kovari-ecran-titre">{module.nom}</h2>
          {!loading && (
            <p className="kovari-texte-discret" data-testid="ligne-entete">
              {countLine(shown, canWrite)}
            </p>
          )}
        </div>
        {phone ? (
          <div className="kovari-ws-tiroir">
            {/* While an import or export runs, the drawer's button shows it. */}
            <button
              type="button"
              className="kovari-bouton"
              aria-expanded={tools}
              disabled={guard.busy}
              onClick={() => setTools((o) => !o)}
            >
              {guard.pending && guard.pending.action !== 'enregistrement' && guard.pending.action !== 'suppression'
                ? progressLabel(guard.pending.action === 'import' ? 'Import' : 'Export', guard.pending)
                : tools
                  ? 'Outils ▴'
                  : 'Outils ▾'}
            </button>
            {tools && (
              // Choosing a tool (any button of the drawer) closes the drawer; the buttons take the keyboard themselves.
              // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions
              <div
                className="kovari-ws-outils kovari-ws-outils-tiroir"
                onClick={(e) => {
                  if (e.target instanceof Element && e.target.closest('button')) setTools(false);
                }}
              >
                {toolButtons}
              </div>
            )}
          </div>
        ) : (
          <div className="kovari-ws-outils">{toolButtons}</div>
        )}
        {csvPicker.input}
      </div>
      {noticeRow}
      {alignment.state.active && <AlignmentBar module={module} controls={alignment} />}
      <div className="kovari-cartes-chiffres kovari-ws-chiffres">
        {figures.map((k) => (
          <div key={k.libelle} className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">{k.libelle}</span>
            <span className="kovari-carte-chiffre-valeur">
              {k.estMontant ? moneyText(k.valeur, currency) : String(k.valeur)}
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
          value={search}
          onChange={(e) => recordList.search(e.target.value)}
        />
        <select
          className="kovari-ws-filtre"
          aria-label="Filtrer par statut"
          value={filter}
          onChange={(e) => recordList.filterBy(e.target.value)}
        >
          <option value={ALL_STATUSES}>Tous</option>
          {(status.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        {canWrite && (
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire kovari-ws-ajouter kovari-infobulle"
            aria-label={`Ajouter ${module.objetCentral}`}
            data-infobulle={`Ajouter ${module.objetCentral}`}
            onClick={openNew}
          >
            +
          </button>
        )}
      </div>
      {selected.length > 0 && (
        <div className="kovari-ws-selection">
          {canDelete && (
            <button
              type="button"
              className="kovari-bouton kovari-bouton-danger"
              onClick={() => requestDelete(selected, `${selected.length} élément(s) sélectionné(s)`)}
            >
              Supprimer ({selected.length})
            </button>
          )}
          {props.documents?.selection?.(recordList.selectedRecords(), setNotice)}
        </div>
      )}
      {loading ? (
        <p className="kovari-texte-discret">Chargement des données locales...</p>
      ) : readFailed ? (
        <div className="kovari-carte kovari-ws-vide" role="alert">
          <p>
            Lecture des données locales impossible : les enregistrements de {module.nom} n'ont pas pu être affichés.
          </p>
          <button type="button" className="kovari-bouton" onClick={() => setWrites((n) => n + 1)}>
            Réessayer
          </button>
        </div>
      ) : loaded.length === 0 ? (
        <div className="kovari-carte kovari-ws-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {canWrite && (
            <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={openNew}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : nothing ? (
        <div className="kovari-carte kovari-ws-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" className="kovari-bouton" onClick={() => recordList.clearFilters()}>
            Effacer les filtres
          </button>
        </div>
      ) : (
        <RecordTable
          module={module}
          records={shown}
          currency={currency}
          phone={phone && !alignment.state.active}
          alignment={{ active: alignment.state.active, style: alignment.style, target: alignment.cibler }}
          canWrite={canWrite}
          column={sort.column}
          direction={sort.direction}
          selection={selection}
          allSelected={recordList.allSelected()}
          onSort={(key) => recordList.sortBy(key)}
          onToggle={(id) => recordList.toggle(id)}
          onToggleAll={() => recordList.toggleAll()}
          onOpen={openSheet}
          onEdit={openEdit}
          onActions={setRowActions}
        />
      )}
      {dialogs}
    </section>
  );
}

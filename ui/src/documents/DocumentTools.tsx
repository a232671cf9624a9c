// The document tools of a register, handed to the workspace as its document
// slots: orientation choices, preview, print, PDF export, the export of a
// selection and the blank form. The viewer lives here, above the workspace, so
// that it outlives the tools drawer that may have opened it.
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { ModuleDefinition, RecordValues } from '../data/catalogueTypes';
import type { DocumentSlots } from '../contracts/documentSlots';
import {
  readLayout,
  readOrientation,
  rememberOrientation,
  type Orientation,
  type OrientationKind,
} from '../data/layoutPrefs';
import type { OrganisationProfile } from '../data/profile';
import { Icon } from '../components/Icon';
import { OrientationSelector } from './OrientationSelector';
import { exportBlankForm, exportWithNotice, previewPdf } from './pdfActions';
import { progressLabel, useActionGuard } from '../components/useActionGuard';
import { printWithNotice } from './print';
import { exportFileName, listDocumentOf, recordDocumentOf, type RecordDocument } from './recordDocument';
import { Viewer } from './Viewer';
import { TicketPreview, type ReceiptRequest } from './receipts/TicketPreview';
import { offersReceipts } from './receipts/ticketActions';
import { RECEIPT_TITLES, type ReceiptKind } from './receipts/ticketDocuments';

export interface DocumentToolsOptions {
  module: ModuleDefinition;
  structure: OrganisationProfile;
  /** Phone layout: the record sheet's PDF button opens the viewer instead of exporting. */
  phone: boolean;
  /** The WhatsApp summary of one record, offered as the viewer's share action; gives its notice. */
  shareRecord?(record: RecordValues): string | void;
  /** On a collaborator's device: sends a counter printer job to the owner's PC; gives the notice. */
  printReceiptRemote?(bytes: Uint8Array): Promise<string>;
}

type Notice = (text: string) => void;

type Request =
  | { kind: 'fiche'; record: RecordValues; orientation: Orientation }
  | { kind: 'liste'; records: readonly RecordValues[]; title: string; orientation: Orientation };

/**
 * The slots of one module visit, and the viewer to draw beside the workspace.
 * The list orientation, and whether it was changed during this visit (the blank
 * form then follows it), start again whenever the module changes.
 */
export function useDocumentTools(options: DocumentToolsOptions): { slots: Required<DocumentSlots>; viewer: ReactNode } {
  const { module, structure, phone, shareRecord, printReceiptRemote } = options;
  const [orientations, setOrientations] = useState(() => ({
    module: module.id,
    liste: readOrientation('liste'),
    fiche: readOrientation('fiche'),
    listeChangee: false,
  }));
  const visit =
    orientations.module === module.id
      ? orientations
      : { module: module.id, liste: readOrientation('liste'), fiche: readOrientation('fiche'), listeChangee: false };
  const [request, setRequest] = useState<Request | null>(null);
  const [ticket, setTicket] = useState<(ReceiptRequest & { notify: Notice }) | null>(null);
  if (visit !== orientations) {
    setOrientations(visit);
    setRequest(null);
    setTicket(null);
  }
  const [status, setStatus] = useState('');
  const notifyRef = useRef<Notice>(() => undefined);

  const report = (notify: Notice) => (text: string) => {
    setStatus(text);
    notify(text);
  };

  const choose = (kind: OrientationKind, o: Orientation) => {
    rememberOrientation(kind, o);
    setOrientations((v) => ({ ...v, [kind]: o, listeChangee: v.listeChangee || kind === 'liste' }));
  };

  const documentOf = (d: Request): RecordDocument =>
    d.kind === 'fiche'
      ? recordDocumentOf(module, d.record, structure, d.orientation)
      : listDocumentOf(module, d.records, structure, d.orientation, readLayout(module.id), d.title);

  const open = (d: Request, notify: Notice) => {
    notifyRef.current = notify;
    setStatus('');
    setRequest(d);
  };

  const exportFromViewer = async (doc: RecordDocument, notify: Notice, openAfter = false) => {
    report(notify)(await exportWithNotice(doc, exportFileName(module, doc.orientation ?? 'portrait'), openAfter));
  };
  // A direct PDF export takes a few seconds: its button says so, and a second activation does nothing.
  const guard = useActionGuard();
  const isPending = (action: string) => guard.pending?.action === action;
  const exportPdf = (action: string, doc: () => RecordDocument, notify: Notice) =>
    guard.run(action, async () => {
      const d = doc();
      report(notify)(await exportWithNotice(d, exportFileName(module, d.orientation ?? 'portrait')));
    });
  const exportBlank = (notify: Notice) =>
    guard.run('vierge', async () =>
      report(notify)(await exportBlankForm(module, structure, visit.listeChangee ? visit.liste : undefined)),
    );
  const print = async (doc: RecordDocument, notify: Notice) => {
    report(notify)(await printWithNotice(doc));
  };

  const recordRequest = (record: RecordValues): Request => ({ kind: 'fiche', record, orientation: visit.fiche });

  // "Ticket de dépôt", "Reçu", "Étiquette": the counter documents of a repair ticket.
  const tickets = offersReceipts(module.champs);
  const receiptButtons = (record: RecordValues, notify: Notice, before?: () => void) =>
    tickets
      ? (['depot', 'recu', 'etiquette'] as ReceiptKind[]).map((type) => (
          <button
            key={type}
            type="button"
            className="kovari-bouton"
            onClick={() => {
              before?.();
              setTicket({ type, record, notify });
            }}
          >
            <Icon name="imprimer" size={16} />
            {RECEIPT_TITLES[type]}
          </button>
        ))
      : null;

  const slots: Required<DocumentSlots> = {
    listOrientation: () => (
      <OrientationSelector kind="liste" compact value={visit.liste} onChange={(o) => choose('liste', o)} />
    ),
    list: (shown, notify) => (
      <>
        <button
          type="button"
          className="kovari-bouton"
          disabled={shown.length === 0}
          onClick={() =>
            open({ kind: 'liste', records: shown, title: `État — ${module.nom}`, orientation: visit.liste }, notify)
          }
        >
          <Icon name="apercu" size={16} />
          Aperçu
        </button>
        <button
          type="button"
          className="kovari-bouton"
          disabled={guard.busy}
          aria-busy={isPending('vierge')}
          onClick={() => void exportBlank(notify)}
        >
          <Icon name="document" size={16} />
          {isPending('vierge') ? progressLabel('Fiche vierge', guard.pending) : 'Fiche vierge'}
        </button>
      </>
    ),
    selection: (selected, notify) => (
      <button
        type="button"
        className="kovari-bouton"
        disabled={guard.busy}
        aria-busy={isPending('selection')}
        onClick={() =>
          void exportPdf(
            'selection',
            () =>
              listDocumentOf(
                module,
                selected,
                structure,
                visit.liste,
                readLayout(module.id),
                `${module.nom} — Sélection`,
              ),
            notify,
          )
        }
      >
        <Icon name="exporter" size={16} />
        {isPending('selection') ? progressLabel('Export PDF', guard.pending) : 'Exporter PDF sélection'}
      </button>
    ),
    sheet: (record, notify) => (
      <>
        <OrientationSelector kind="fiche" compact value={visit.fiche} onChange={(o) => choose('fiche', o)} />
        <button type="button" className="kovari-bouton" onClick={() => open(recordRequest(record), notify)}>
          <Icon name="apercu" size={16} />
          Aperçu
        </button>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => void print(documentOf(recordRequest(record)), notify)}
        >
          <Icon name="imprimer" size={16} />
          Imprimer
        </button>
        {phone ? (
          <button type="button" className="kovari-bouton" onClick={() => open(recordRequest(record), notify)}>
            <Icon name="exporter" size={16} />
            PDF interne
          </button>
        ) : (
          <button
            type="button"
            className="kovari-bouton"
            disabled={guard.busy}
            aria-busy={isPending('fiche')}
            onClick={() => void exportPdf('fiche', () => documentOf(recordRequest(record)), notify)}
          >
            <Icon name="exporter" size={16} />
            {isPending('fiche') ? progressLabel('Export PDF', guard.pending) : 'Exporter PDF'}
          </button>
        )}
        {receiptButtons(record, notify)}
      </>
    ),
    row: (record, close, notify) => (
      <>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            close();
            open(recordRequest(record), notify);
          }}
        >
          Consulter / PDF A4 interne
        </button>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            close();
            void print(documentOf(recordRequest(record)), notify);
          }}
        >
          Imprimer A4
        </button>
        {receiptButtons(record, notify, close)}
      </>
    ),
  };

  const viewer = useMemo(() => {
    if (!request) return null;
    const doc = documentOf(request);
    const notify = notifyRef.current;
    const kind: OrientationKind = request.kind;
    const single = request.kind === 'fiche' ? request.record : null;
    const element = (
      <Viewer
        request={{
          document: doc,
          documentKind: request.kind,
          pdfFileName: `document-kovari-${request.orientation}.pdf`,
        }}
        operationStatus={status}
        actions={{
          changerOrientation: (o) => {
            choose(kind, o);
            setRequest({ ...request, orientation: o });
          },
          imprimer: () => print(doc, notify),
          enregistrerPdf: () => exportFromViewer(doc, notify),
          ouvrirExterne: () => exportFromViewer(doc, notify, true),
          partager:
            single && shareRecord
              ? () => {
                  const text = shareRecord(single);
                  if (text) report(notify)(text);
                }
              : undefined,
          genererPdf: () => previewPdf(doc),
          fermer: () => setRequest(null),
        }}
      />
    );
    return typeof document === 'undefined' ? element : createPortal(element, document.body);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request, status, structure, module]);

  const receiptPreview = ticket ? (
    <TicketPreview
      request={ticket}
      structure={structure}
      notify={ticket.notify}
      onClose={() => setTicket(null)}
      printRemote={printReceiptRemote}
    />
  ) : null;

  return {
    slots,
    viewer: (
      <>
        {viewer}
        {receiptPreview &&
          (typeof document === 'undefined' ? receiptPreview : createPortal(receiptPreview, document.body))}
      </>
    ),
  };
}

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
  telephone: boolean;
  /** The WhatsApp summary of one record, offered as the viewer's share action; gives its notice. */
  partagerFiche?(record: RecordValues): string | void;
  /** On a collaborator's device: sends a counter printer job to the owner's PC; gives the notice. */
  imprimerTicketDistant?(octets: Uint8Array): Promise<string>;
}

type Notice = (texte: string) => void;

type Request =
  | { kind: 'fiche'; record: RecordValues; orientation: Orientation }
  | { kind: 'liste'; records: readonly RecordValues[]; titre: string; orientation: Orientation };

/**
 * The slots of one module visit, and the viewer to draw beside the workspace.
 * The list orientation, and whether it was changed during this visit (the blank
 * form then follows it), start again whenever the module changes.
 */
export function useDocumentTools(options: DocumentToolsOptions): { slots: Required<DocumentSlots>; viewer: ReactNode } {
  const { module, structure, telephone, partagerFiche, imprimerTicketDistant } = options;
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
  const [demande, setDemande] = useState<Request | null>(null);
  const [ticket, setTicket] = useState<(ReceiptRequest & { avis: Notice }) | null>(null);
  if (visit !== orientations) {
    setOrientations(visit);
    setDemande(null);
    setTicket(null);
  }
  const [statut, setStatut] = useState('');
  const avisRef = useRef<Notice>(() => undefined);

  const report = (avis: Notice) => (texte: string) => {
    setStatut(texte);
    avis(texte);
  };

  const choisir = (kind: OrientationKind, o: Orientation) => {
    rememberOrientation(kind, o);
    setOrientations((v) => ({ ...v, [kind]: o, listeChangee: v.listeChangee || kind === 'liste' }));
  };

  const documentOf = (d: Request): RecordDocument =>
    d.kind === 'fiche'
      ? recordDocumentOf(module, d.record, structure, d.orientation)
      : listDocumentOf(module, d.records, structure, d.orientation, readLayout(module.id), d.titre);

  const ouvrir = (d: Request, avis: Notice) => {
    avisRef.current = avis;
    setStatut('');
    setDemande(d);
  };

  const exporterDepuisViewer = async (doc: RecordDocument, avis: Notice, ouvrirApres = false) => {
    report(avis)(await exportWithNotice(doc, exportFileName(module, doc.orientation ?? 'portrait'), ouvrirApres));
  };
  // A direct PDF export takes a few seconds: its button says so, and a second activation does nothing.
  const garde = useActionGuard();
  const enCours = (action: string) => garde.pending?.action === action;
  const exporter = (action: string, doc: () => RecordDocument, avis: Notice) =>
    garde.run(action, async () => {
      const d = doc();
      report(avis)(await exportWithNotice(d, exportFileName(module, d.orientation ?? 'portrait')));
    });
  const exporterVierge = (avis: Notice) =>
    garde.run('vierge', async () =>
      report(avis)(await exportBlankForm(module, structure, visit.listeChangee ? visit.liste : undefined)),
    );
  const imprimer = async (doc: RecordDocument, avis: Notice) => {
    report(avis)(await printWithNotice(doc));
  };

  const ficheDemande = (record: RecordValues): Request => ({ kind: 'fiche', record, orientation: visit.fiche });

  // "Ticket de dépôt", "Reçu", "Étiquette": the counter documents of a repair ticket.
  const tickets = offersReceipts(module.champs);
  const boutonsTickets = (record: RecordValues, avis: Notice, avant?: () => void) =>
    tickets
      ? (['depot', 'recu', 'etiquette'] as ReceiptKind[]).map((type) => (
          <button
            key={type}
            type="button"
            className="kovari-bouton"
            onClick={() => {
              avant?.();
              setTicket({ type, record, avis });
            }}
          >
            <Icon name="imprimer" size={16} />
            {RECEIPT_TITLES[type]}
          </button>
        ))
      : null;

  const slots: Required<DocumentSlots> = {
    listOrientation: () => (
      <OrientationSelector kind="liste" compact value={visit.liste} onChange={(o) => choisir('liste', o)} />
    ),
    list: (affiches, avis) => (
      <>
        <button
          type="button"
          className="kovari-bouton"
          disabled={affiches.length === 0}
          onClick={() =>
            ouvrir({ kind: 'liste', records: affiches, titre: `État — ${module.nom}`, orientation: visit.liste }, avis)
          }
        >
          <Icon name="apercu" size={16} />
          Aperçu
        </button>
        <button
          type="button"
          className="kovari-bouton"
          disabled={garde.busy}
          aria-busy={enCours('vierge')}
          onClick={() => void exporterVierge(avis)}
        >
          <Icon name="document" size={16} />
          {enCours('vierge') ? progressLabel('Fiche vierge', garde.pending) : 'Fiche vierge'}
        </button>
      </>
    ),
    selection: (selectionnes, avis) => (
      <button
        type="button"
        className="kovari-bouton"
        disabled={garde.busy}
        aria-busy={enCours('selection')}
        onClick={() =>
          void exporter(
            'selection',
            () =>
              listDocumentOf(
                module,
                selectionnes,
                structure,
                visit.liste,
                readLayout(module.id),
                `${module.nom} — Sélection`,
              ),
            avis,
          )
        }
      >
        <Icon name="exporter" size={16} />
        {enCours('selection') ? progressLabel('Export PDF', garde.pending) : 'Exporter PDF sélection'}
      </button>
    ),
    sheet: (record, avis) => (
      <>
        <OrientationSelector kind="fiche" compact value={visit.fiche} onChange={(o) => choisir('fiche', o)} />
        <button type="button" className="kovari-bouton" onClick={() => ouvrir(ficheDemande(record), avis)}>
          <Icon name="apercu" size={16} />
          Aperçu
        </button>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => void imprimer(documentOf(ficheDemande(record)), avis)}
        >
          <Icon name="imprimer" size={16} />
          Imprimer
        </button>
        {telephone ? (
          <button type="button" className="kovari-bouton" onClick={() => ouvrir(ficheDemande(record), avis)}>
            <Icon name="exporter" size={16} />
            PDF interne
          </button>
        ) : (
          <button
            type="button"
            className="kovari-bouton"
            disabled={garde.busy}
            aria-busy={enCours('fiche')}
            onClick={() => void exporter('fiche', () => documentOf(ficheDemande(record)), avis)}
          >
            <Icon name="exporter" size={16} />
            {enCours('fiche') ? progressLabel('Export PDF', garde.pending) : 'Exporter PDF'}
          </button>
        )}
        {boutonsTickets(record, avis)}
      </>
    ),
    row: (record, fermer, avis) => (
      <>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            fermer();
            ouvrir(ficheDemande(record), avis);
          }}
        >
          Consulter / PDF A4 interne
        </button>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            fermer();
            void imprimer(documentOf(ficheDemande(record)), avis);
          }}
        >
          Imprimer A4
        </button>
        {boutonsTickets(record, avis, fermer)}
      </>
    ),
  };

  const viewer = useMemo(() => {
    if (!demande) return null;
    const doc = documentOf(demande);
    const avis = avisRef.current;
    const kind: OrientationKind = demande.kind;
    const single = demande.kind === 'fiche' ? demande.record : null;
    const element = (
      <Viewer
        request={{
          document: doc,
          typeDocument: demande.kind,
          nomFichierPdf: `document-kovari-${demande.orientation}.pdf`,
        }}
        statutOperation={statut}
        actions={{
          changerOrientation: (o) => {
            choisir(kind, o);
            setDemande({ ...demande, orientation: o });
          },
          imprimer: () => imprimer(doc, avis),
          enregistrerPdf: () => exporterDepuisViewer(doc, avis),
          ouvrirExterne: () => exporterDepuisViewer(doc, avis, true),
          partager:
            single && partagerFiche
              ? () => {
                  const texte = partagerFiche(single);
                  if (texte) report(avis)(texte);
                }
              : undefined,
          genererPdf: () => previewPdf(doc),
          fermer: () => setDemande(null),
        }}
      />
    );
    return typeof document === 'undefined' ? element : createPortal(element, document.body);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [demande, statut, structure, module]);

  const apercuTicket = ticket ? (
    <TicketPreview
      demande={ticket}
      structure={structure}
      avis={ticket.avis}
      fermer={() => setTicket(null)}
      imprimerDistant={imprimerTicketDistant}
    />
  ) : null;

  return {
    slots,
    viewer: (
      <>
        {viewer}
        {apercuTicket && (typeof document === 'undefined' ? apercuTicket : createPortal(apercuTicket, document.body))}
      </>
    ),
  };
}

// What the user can do with a counter document: print it on the thermal
// printer of the owner's PC (raw ESC/POS job through the host), print it as a
// page the width of the roll through the print dialog, or save it as a PDF.
// Every action gives back the notice to show; none throws.
import type { RecordValues } from '../../data/catalogueTypes';
import type { OrganisationProfile } from '../../data/profile';
import { hasDesktopHost, invoke } from '../../host/bridge';
import { render } from '../../host/pdfRenderer';
import { bytesToBase64, saveFile } from '../../host/saveFile';
import { printHtml, PRINT_SENT } from '../print';
import { escPosJob } from './escpos';
import { columnsFor, ticketSettings, type PaperWidth, type TicketSettings } from '../../data/ticketSettings';
import { receiptDocumentOf, type ReceiptDocument, type ReceiptKind } from './ticketDocuments';
import { fitPageHeight, receiptPdfDescription, receiptFileName, receiptPageHtml } from './ticketPage';
import { errorMessage } from '../../data/values';

/** The three documents are made from repair tickets: records with a ticket number and a customer. */
export function offersReceipts(fields: readonly { cle: string }[]): boolean {
  const keys = new Set(fields.map((c) => c.cle));
  return keys.has('numero_ticket') && keys.has('nom_client');
}

/** The document of a record laid out for the given paper (the settings' paper by default). */
export function receiptDocument(
  type: ReceiptKind,
  record: RecordValues,
  profile: OrganisationProfile,
  width?: PaperWidth,
): { doc: ReceiptDocument; reglages: TicketSettings } {
  const base = ticketSettings(profile);
  const settings = width && width !== base.largeurPapier ? { ...base, largeurPapier: width } : base;
  const doc = receiptDocumentOf(type, record, profile, {
    colonnes: columnsFor(settings),
    conditions: settings.conditions,
  });
  return { doc, reglages: settings };
}

export interface Printer {
  nom: string;
  description: string;
  parDefaut: boolean;
  /** Short French state ("prête", "arrêtée"...). */
  etat: string;
}

/** Printers installed on the owner's PC; an empty list without the desktop host. */
export async function listPrinters(): Promise<Printer[]> {
  if (!hasDesktopHost()) return [];
  const list = JSON.parse(await invoke('lister_imprimantes', {})) as unknown;
  return Array.isArray(list) ? (list as Printer[]) : [];
}

export const NOTICE_NO_PRINTER =
  'Aucune imprimante thermique choisie : choisissez-la dans Paramètres, rubrique « Imprimante de comptoir ».';
export const NOTICE_NO_HOST = "L'impression directe sur l'imprimante thermique se fait depuis le PC du propriétaire.";

/** The raw ESC/POS job sent to the printer chosen in the settings; the host says whether it printed. */
export async function printThermal(doc: ReceiptDocument, settings: TicketSettings): Promise<string> {
  if (!settings.imprimante) return NOTICE_NO_PRINTER;
  if (!hasDesktopHost()) return NOTICE_NO_HOST;
  try {
    const bytes = escPosJob(doc, settings);
    return await invoke('imprimer_ticket_brut', {
      imprimante: settings.imprimante,
      contenuBase64: bytesToBase64(bytes),
    });
  } catch (e) {
    return `Impression du ticket impossible : ${errorMessage(e)}`;
  }
}

/** The page the width of the roll through the print dialog (printers with a driver). */
export async function printPage(doc: ReceiptDocument, width: PaperWidth): Promise<string> {
  try {
    const message = await printHtml(receiptPageHtml(doc, width), (page) => fitPageHeight(page, width));
    return message === PRINT_SENT ? `${doc.titre} envoyé à la boîte d'impression (papier ${width} mm).` : message;
  } catch (e) {
    return `Erreur impression : ${errorMessage(e)}`;
  }
}

export async function receiptPdf(doc: ReceiptDocument, width: PaperWidth): Promise<string> {
  return render(receiptPdfDescription(doc, width));
}

export async function exportReceiptPdf(doc: ReceiptDocument, width: PaperWidth, openAfter = false): Promise<string> {
  try {
    const result = await saveFile(
      receiptFileName(doc, width),
      'application/pdf',
      await receiptPdf(doc, width),
      openAfter,
    );
    return result.message || (result.ok ? 'PDF du ticket enregistré.' : "Échec de l'export PDF.");
  } catch (e) {
    return `Erreur export PDF : ${errorMessage(e)}`;
  }
}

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
export function offersReceipts(champs: readonly { cle: string }[]): boolean {
  const cles = new Set(champs.map((c) => c.cle));
  return cles.has('numero_ticket') && cles.has('nom_client');
}

/** The document of a record laid out for the given paper (the settings' paper by default). */
export function receiptDocument(
  type: ReceiptKind,
  record: RecordValues,
  profil: OrganisationProfile,
  largeur?: PaperWidth,
): { doc: ReceiptDocument; reglages: TicketSettings } {
  const base = ticketSettings(profil);
  const reglages = largeur && largeur !== base.largeurPapier ? { ...base, largeurPapier: largeur } : base;
  const doc = receiptDocumentOf(type, record, profil, {
    colonnes: columnsFor(reglages),
    conditions: reglages.conditions,
  });
  return { doc, reglages };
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
  const liste = JSON.parse(await invoke('lister_imprimantes', {})) as unknown;
  return Array.isArray(liste) ? (liste as Printer[]) : [];
}

export const NOTICE_NO_PRINTER =
  'Aucune imprimante thermique choisie : choisissez-la dans Paramètres, rubrique « Imprimante de comptoir ».';
export const NOTICE_NO_HOST = "L'impression directe sur l'imprimante thermique se fait depuis le PC du propriétaire.";

/** The raw ESC/POS job sent to the printer chosen in the settings; the host says whether it printed. */
export async function printThermal(doc: ReceiptDocument, reglages: TicketSettings): Promise<string> {
  if (!reglages.imprimante) return NOTICE_NO_PRINTER;
  if (!hasDesktopHost()) return NOTICE_NO_HOST;
  try {
    const octets = escPosJob(doc, reglages);
    return await invoke('imprimer_ticket_brut', {
      imprimante: reglages.imprimante,
      contenuBase64: bytesToBase64(octets),
    });
  } catch (e) {
    return `Impression du ticket impossible : ${errorMessage(e)}`;
  }
}

/** The page the width of the roll through the print dialog (printers with a driver). */
export async function printPage(doc: ReceiptDocument, largeur: PaperWidth): Promise<string> {
  try {
    const message = await printHtml(receiptPageHtml(doc, largeur), (page) => fitPageHeight(page, largeur));
    return message === PRINT_SENT ? `${doc.titre} envoyé à la boîte d'impression (papier ${largeur} mm).` : message;
  } catch (e) {
    return `Erreur impression : ${errorMessage(e)}`;
  }
}

export async function receiptPdf(doc: ReceiptDocument, largeur: PaperWidth): Promise<string> {
  return render(receiptPdfDescription(doc, largeur));
}

export async function exportReceiptPdf(
  doc: ReceiptDocument,
  largeur: PaperWidth,
  ouvrirApres = false,
): Promise<string> {
  try {
    const resultat = await saveFile(
      receiptFileName(doc, largeur),
      'application/pdf',
      await receiptPdf(doc, largeur),
      ouvrirApres,
    );
    return resultat.message || (resultat.ok ? 'PDF du ticket enregistré.' : "Échec de l'export PDF.");
  } catch (e) {
    return `Erreur export PDF : ${errorMessage(e)}`;
  }
}

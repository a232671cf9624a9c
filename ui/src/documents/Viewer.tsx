// The document viewer: a modal dialog that shows a record document as a scaled
// A4 sheet, page by page, with orientation, zoom and page controls and the
// actions print, save PDF, share and open externally.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Icon } from '../components/Icon';
import type { Orientation } from '../data/layoutPrefs';
import { saveFile } from '../host/saveFile';
import { PDF_MIME } from './pdfActions';
import { orientationOf, type DocumentKind, type RecordDocument } from './recordDocument';
import { SheetA4 } from './SheetA4';
import { SHEET, clampPage, fitZoom, frameSize, pageCount, shouldApplyFit, stepZoom, type FitMode } from './viewerLogic';
import { BACK_MODULE_EVENT } from '../contracts/backEvents';
import './documents.css';

export interface ViewerRequest {
  document: RecordDocument;
  documentKind: DocumentKind;
  /** Name under which "Partager" saves the PDF. */
  pdfFileName?: string;
}

export interface ViewerActions {
  changerOrientation(o: Orientation): void;
  imprimer(): Promise<void> | void;
  enregistrerPdf(): Promise<void> | void;
  ouvrirExterne?(): Promise<void> | void;
  partager?(): Promise<void> | void;
  /** Gives the PDF of the current request (preview), for sharing the file itself. */
  genererPdf?(): Promise<{ ok: boolean; base64: string }>;
  fermer(): void;
}

const word = (o: Orientation) => (o === 'landscape' ? 'Paysage' : 'Portrait');

export function Viewer({
  request,
  actions,
  operationStatus = '',
}: {
  request: ViewerRequest;
  actions: ViewerActions;
  /** The workspace's latest notice. */
  operationStatus?: string;
}) {
  const doc = request.document;
  const orientation = orientationOf(doc);
  const sheet = SHEET[orientation];
  const pages = pageCount(doc.lignes.length, orientation);
  const [zoom, setZoom] = useState(1);
  const [fit, setFit] = useState<FitMode>('width');
  const [fullScreen, setFullScreen] = useState(false);
  const [page, setPage] = useState(0);
  const [status, setStatus] = useState('');
  const [contentHeight, setContentHeight] = useState(sheet.height);
  const scene = useRef<HTMLDivElement>(null);
  const sheetRef = useRef<HTMLDivElement>(null);
  const close = useRef(actions.fermer);
  close.current = actions.fermer;
  const current = clampPage(page, pages);

  // A new orientation or title starts again at page 1, fitted to the width.
  useEffect(() => {
    setPage(0);
    setFit('width');
  }, [orientation, doc.titre]);

  // Escape closes the viewer and goes no further.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close.current();
    };
    // The shell's back request, offered to the module screen first, closes it too.
    const onBack = (e: Event) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      close.current();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener(BACK_MODULE_EVENT, onBack, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener(BACK_MODULE_EVENT, onBack, true);
    };
  }, []);

  const refit = useCallback(() => {
    const stage = scene.current;
    const laidOut = sheetRef.current?.scrollHeight ?? 0;
    const content = Math.max(sheet.height, laidOut);
    setContentHeight(content);
    if (!stage) return;
    // The stage's inner size, padding included: the fit takes its 20 px of padding off once.
    const next = fitZoom(fit, { width: stage.clientWidth, height: stage.clientHeight }, sheet.width, content);
    setZoom((z) => (shouldApplyFit(z, next) ? next : z));
  }, [fit, sheet.width, sheet.height]);

  useLayoutEffect(() => {
    refit();
  }, [refit, current, orientation, fullScreen, zoom]);

  useEffect(() => {
    const stage = scene.current;
    const observer = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(() => refit()) : null;
    if (stage) observer?.observe(stage);
    window.addEventListener('resize', refit);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', refit);
    };
  }, [refit]);

  const run = async (message: string, action: () => Promise<void> | void) => {
    setStatus(message);
    try {
      await action();
    } finally {
      setStatus('');
    }
  };

  const share = async () => {
    if (actions.partager) {
      await actions.partager();
      return;
    }
    if (!actions.genererPdf) return;
    setStatus('Préparation du partage PDF…');
    try {
      const pdf = await actions.genererPdf();
      if (!pdf.ok) throw new Error('PDF');
      const name = request.pdfFileName ?? `document-kovari-${orientation}.pdf`;
      const result = await saveFile(name, PDF_MIME, pdf.base64, false);
      setStatus(result.ok ? `Fichier prêt à partager : ${result.chemin || name}` : result.message);
    } catch {
      setStatus('Partage PDF impossible.');
    }
  };

  const frame = frameSize(sheet.width, contentHeight, zoom);
  const statusLine = status || operationStatus;
  const title = doc.titre;

  return (
    <div className="kovari-voile kovari-visionneuse-voile">
      <div
        className={`kovari-visionneuse${fullScreen ? ' kovari-visionneuse-plein' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={`Visualiseur PDF A4 : ${title}`}
      >
        <div className="kovari-visionneuse-haut">
          <button
            type="button"
            className="kovari-bouton"
            aria-label="Retour à l'écran précédent"
            onClick={actions.fermer}
          >
            <Icon name="chevron-gauche" size={16} />
            Retour
          </button>
          <span className="kovari-visionneuse-titre" title={title}>
            {title}
          </span>
          <button
            type="button"
            className="kovari-bouton"
            aria-label="Fermer le visualiseur documentaire"
            onClick={actions.fermer}
          >
            <Icon name="fermer" size={16} />
            Fermer
          </button>
        </div>
        <div className="kovari-visionneuse-commandes">
          <div role="radiogroup" aria-label="Orientation A4" className="kovari-visionneuse-groupe">
            {(['portrait', 'landscape'] as const).map((o) => (
              <button
                key={o}
                type="button"
                role="radio"
                aria-checked={orientation === o}
                className={`kovari-bouton${orientation === o ? ' kovari-bouton-primaire' : ''}`}
                onClick={() => actions.changerOrientation(o)}
              >
                {word(o)}
              </button>
            ))}
          </div>
          <div className="kovari-visionneuse-groupe">
            <button
              type="button"
              className="kovari-bouton"
              aria-label="Zoom arrière"
              onClick={() => {
                setFit('manual');
                setZoom((z) => stepZoom(z, -1));
              }}
            >
              −
            </button>
            <span className="kovari-visionneuse-zoom" data-testid="zoom">{`${Math.round(zoom * 100)} %`}</span>
            <button
              type="button"
              className="kovari-bouton"
              aria-label="Zoom avant"
              onClick={() => {
                setFit('manual');
                setZoom((z) => stepZoom(z, 1));
              }}
            >
              +
            </button>
            <button
              type="button"
              className="kovari-bouton"
              title="Ajuster à la largeur"
              aria-pressed={fit === 'width'}
              onClick={() => setFit('width')}
            >
              Largeur
            </button>
            <button
              type="button"
              className="kovari-bouton"
              title="Ajuster à la page entière"
              aria-pressed={fit === 'page'}
              onClick={() => setFit('page')}
            >
              Page
            </button>
            <button type="button" className="kovari-bouton" onClick={() => setFullScreen((p) => !p)}>
              {fullScreen ? 'Réduire' : 'Plein écran'}
            </button>
          </div>
          <div className="kovari-visionneuse-groupe">
            <button
              type="button"
              className="kovari-bouton"
              disabled={current === 0}
              onClick={() => setPage(current - 1)}
            >
              Préc.
            </button>
            <span data-testid="page">{`Page ${current + 1} / ${pages}`}</span>
            <button
              type="button"
              className="kovari-bouton"
              disabled={current >= pages - 1}
              onClick={() => setPage(current + 1)}
            >
              Suiv.
            </button>
          </div>
        </div>
        <div className="kovari-visionneuse-scene" ref={scene}>
          <div
            className="kovari-visionneuse-cadre"
            style={{ width: frame.width, height: frame.height }}
            data-testid="cadre"
          >
            <div
              ref={sheetRef}
              style={{ transform: `scale(${zoom})`, transformOrigin: 'top left', width: sheet.width }}
            >
              <SheetA4 doc={doc} kind={request.documentKind} page={current} />
            </div>
          </div>
        </div>
        {statusLine && (
          <p className="kovari-visionneuse-statut" role="status" aria-live="polite">
            {statusLine}
          </p>
        )}
        <div className="kovari-visionneuse-actions">
          <button
            type="button"
            className="kovari-bouton"
            onClick={() => void run(`Ouverture de la boîte d'impression A4 ${word(orientation)}…`, actions.imprimer)}
          >
            <Icon name="imprimer" size={16} />
            Imprimer
          </button>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire"
            onClick={() => void run(`Enregistrement du PDF A4 ${word(orientation)}…`, actions.enregistrerPdf)}
          >
            <Icon name="exporter" size={16} />
            Enregistrer PDF
          </button>
          {(actions.partager || actions.genererPdf) && (
            <button type="button" className="kovari-bouton" onClick={() => void share()}>
              <Icon name="partage" size={16} />
              Partager
            </button>
          )}
          {actions.ouvrirExterne && (
            <button
              type="button"
              className="kovari-bouton"
              title="Ouvrir dans une application PDF externe (facultatif)"
              onClick={() => void actions.ouvrirExterne?.()}
            >
              Externe
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

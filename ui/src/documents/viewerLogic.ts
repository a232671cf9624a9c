// Pages, zoom and fit of the document viewer's A4 sheet.
import type { Orientation } from '../data/layoutPrefs';

export type FitMode = 'width' | 'page' | 'manual';

/** A4 at 96 dots per inch. */
export const SHEET: Readonly<Record<Orientation, { width: number; height: number }>> = {
  portrait: { width: 794, height: 1123 },
  landscape: { width: 1123, height: 794 },
};

export const ROWS_PER_PAGE: Readonly<Record<Orientation, number>> = { portrait: 16, landscape: 10 };
export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 0.12;

export function pageCount(rows: number, orientation: Orientation): number {
  return Math.max(1, Math.ceil(rows / ROWS_PER_PAGE[orientation]));
}

/** The index of the first row on a page (0-based page), for row numbering across pages. */
export function firstRowOf(page: number, orientation: Orientation): number {
  return page * ROWS_PER_PAGE[orientation];
}

export function clampPage(page: number, count: number): number {
  return Math.min(Math.max(0, page), count - 1);
}

const clampZoom = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
const round = (z: number, digits: number) => Math.round(z * 10 ** digits) / 10 ** digits;

/** "−" and "+": steps of 0.12, rounded to 3 decimals, kept between 0.2 and 2. */
export function stepZoom(zoom: number, direction: 1 | -1): number {
  return clampZoom(round(zoom + direction * ZOOM_STEP, 3));
}

/**
 * The zoom a fit mode asks for, from the stage's inner size; null for manual
 * fit. The room is the stage less 20, at least 240 either way.
 */
export function fitZoom(
  mode: FitMode,
  stage: { width: number; height: number },
  sheetWidth: number,
  contentHeight: number,
): number | null {
  if (mode === 'manual') return null;
  const w = Math.max(240, stage.width - 20);
  const h = Math.max(240, stage.height - 20);
  const z = mode === 'width' ? Math.min(1, w / sheetWidth) : Math.min(1, w / sheetWidth, h / contentHeight);
  return clampZoom(round(z, 4));
}

/** Whether a fitted zoom replaces the current one (small moves are ignored). */
export function shouldApplyFit(current: number, next: number | null): next is number {
  return next !== null && Math.abs(next - current) > 0.004;
}

/** The frame that holds the scaled sheet: each side rounded up. */
export function frameSize(sheetWidth: number, contentHeight: number, zoom: number): { width: number; height: number } {
  // The epsilon keeps a product such as 397.00000000000006 at 397.
  const up = (v: number) => Math.ceil(v - 1e-9);
  return { width: up(sheetWidth * zoom), height: up(contentHeight * zoom) };
}

// Theme, form display preferences and layout: what is applied to the document
// root, what is remembered for the device and for the current account, and
// the phone layout flag. Stored values are written by the event handlers and
// effects here, never from inside a state updater.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  applyDisplayVariables,
  readDisplayPrefs,
  storeDisplayPrefs,
  type DisplayPrefs,
  defaultValues,
} from './displayPrefs';
import { keyboardOpen, isPhoneLayout, MAX_PHONE_WIDTH, readViewport } from './layout';
import { applyDocumentTheme, readTheme, storeTheme, type Theme, oppositeTheme } from './theme';

/**
 * `idSession` is the unlocked account (null while none is); the viewport is
 * read again whenever `reevaluation` changes (a face or a screen change).
 */
export function useThemeAndLayout(idSession: string | null, reevaluation: unknown) {
  const [theme, setTheme] = useState<Theme>(() => readTheme());
  const [viewport, setViewport] = useState(readViewport);
  const telephone = isPhoneLayout(viewport);
  const [prefs, setPrefs] = useState<DisplayPrefs>(() => readDisplayPrefs(telephone));
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;

  useLayoutEffect(() => applyDocumentTheme(theme), [theme]);

  // When an account becomes current its own theme is read before anything is written under its key.
  useEffect(() => {
    if (!idSession) return;
    const t = readTheme(idSession);
    storeTheme(t, idSession);
    setTheme(t);
  }, [idSession]);

  const basculerTheme = useCallback(() => {
    const next = oppositeTheme(themeRef.current);
    themeRef.current = next;
    storeTheme(next, idSession);
    setTheme(next);
  }, [idSession]);

  useEffect(() => {
    const lire = () => setViewport(readViewport());
    window.addEventListener('resize', lire);
    window.addEventListener('orientationchange', lire);
    return () => {
      window.removeEventListener('resize', lire);
      window.removeEventListener('orientationchange', lire);
    };
  }, []);

  useEffect(() => setViewport(readViewport()), [idSession, reevaluation]);

  useEffect(() => {
    const p = readDisplayPrefs(telephone, idSession);
    setPrefs(idSession ? storeDisplayPrefs(telephone, p, idSession) : p);
  }, [telephone, idSession]);

  useLayoutEffect(() => applyDisplayVariables(prefs), [prefs]);

  const changerPrefs = useCallback(
    (hauteurChampPx: number, espacementLibellePx: number) => {
      const next = storeDisplayPrefs(
        telephone,
        { ...prefsRef.current, hauteurChampPx, espacementLibellePx },
        idSession,
      );
      prefsRef.current = next;
      setPrefs(next);
    },
    [telephone, idSession],
  );
  const retablirPrefs = useCallback(() => {
    const d = defaultValues(telephone);
    changerPrefs(d.hauteurChampPx, d.espacementLibellePx);
  }, [telephone, changerPrefs]);

  useKeyboardClass();

  return { theme, basculerTheme, telephone, prefs, changerPrefs, retablirPrefs };
}

/** Marks the document root while the on-screen keyboard is open (below 640 px). */
function useKeyboardClass() {
  useEffect(() => {
    const root = document.documentElement;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const evaluer = () => {
      const active = document.activeElement as HTMLInputElement | null;
      const ouvert = keyboardOpen({
        width: readViewport().width,
        innerHeight: window.innerHeight,
        visualViewportHeight: window.visualViewport?.height ?? null,
        focused: active && active !== document.body ? { tagName: active.tagName, type: active.type ?? null } : null,
      });
      root.classList.toggle('kovari-kb-open', ouvert && readViewport().width <= MAX_PHONE_WIDTH);
    };
    const apresSortie = () => {
      clearTimeout(timer);
      timer = setTimeout(evaluer, 40);
    };
    const vv = window.visualViewport;
    vv?.addEventListener('resize', evaluer);
    window.addEventListener('resize', evaluer);
    document.addEventListener('focusin', evaluer);
    document.addEventListener('focusout', apresSortie);
    evaluer();
    return () => {
      clearTimeout(timer);
      vv?.removeEventListener('resize', evaluer);
      window.removeEventListener('resize', evaluer);
      document.removeEventListener('focusin', evaluer);
      document.removeEventListener('focusout', apresSortie);
      root.classList.remove('kovari-kb-open');
    };
  }, []);
}

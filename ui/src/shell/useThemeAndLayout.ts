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
export function useThemeAndLayout(sessionId: string | null, reevaluation: unknown) {
  const [theme, setTheme] = useState<Theme>(() => readTheme());
  const [viewport, setViewport] = useState(readViewport);
  const phone = isPhoneLayout(viewport);
  const [prefs, setPrefs] = useState<DisplayPrefs>(() => readDisplayPrefs(phone));
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;

  useLayoutEffect(() => applyDocumentTheme(theme), [theme]);

  // When an account becomes current its own theme is read before anything is written under its key.
  useEffect(() => {
    if (!sessionId) return;
    const t = readTheme(sessionId);
    storeTheme(t, sessionId);
    setTheme(t);
  }, [sessionId]);

  const toggleTheme = useCallback(() => {
    const next = oppositeTheme(themeRef.current);
    themeRef.current = next;
    storeTheme(next, sessionId);
    setTheme(next);
  }, [sessionId]);

  useEffect(() => {
    const read = () => setViewport(readViewport());
    window.addEventListener('resize', read);
    window.addEventListener('orientationchange', read);
    return () => {
      window.removeEventListener('resize', read);
      window.removeEventListener('orientationchange', read);
    };
  }, []);

  useEffect(() => setViewport(readViewport()), [sessionId, reevaluation]);

  useEffect(() => {
    const p = readDisplayPrefs(phone, sessionId);
    setPrefs(sessionId ? storeDisplayPrefs(phone, p, sessionId) : p);
  }, [phone, sessionId]);

  useLayoutEffect(() => applyDisplayVariables(prefs), [prefs]);

  const changePrefs = useCallback(
    (fieldHeightPx: number, labelSpacingPx: number) => {
      const next = storeDisplayPrefs(
        phone,
        { ...prefsRef.current, hauteurChampPx: fieldHeightPx, espacementLibellePx: labelSpacingPx },
        sessionId,
      );
      prefsRef.current = next;
      setPrefs(next);
    },
    [phone, sessionId],
  );
  const restorePrefs = useCallback(() => {
    const d = defaultValues(phone);
    changePrefs(d.hauteurChampPx, d.espacementLibellePx);
  }, [phone, changePrefs]);

  useKeyboardClass();

  return { theme, toggleTheme, phone, prefs, changePrefs, restorePrefs };
}

/** Marks the document root while the on-screen keyboard is open (below 640 px). */
function useKeyboardClass() {
  useEffect(() => {
    const root = document.documentElement;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const evaluate = () => {
      const active = document.activeElement as HTMLInputElement | null;
      const opened = keyboardOpen({
        width: readViewport().width,
        innerHeight: window.innerHeight,
        visualViewportHeight: window.visualViewport?.height ?? null,
        focused: active && active !== document.body ? { tagName: active.tagName, type: active.type ?? null } : null,
      });
      root.classList.toggle('kovari-kb-open', opened && readViewport().width <= MAX_PHONE_WIDTH);
    };
    const afterLeaving = () => {
      clearTimeout(timer);
      timer = setTimeout(evaluate, 40);
    };
    const vv = window.visualViewport;
    vv?.addEventListener('resize', evaluate);
    window.addEventListener('resize', evaluate);
    document.addEventListener('focusin', evaluate);
    document.addEventListener('focusout', afterLeaving);
    evaluate();
    return () => {
      clearTimeout(timer);
      vv?.removeEventListener('resize', evaluate);
      window.removeEventListener('resize', evaluate);
      document.removeEventListener('focusin', evaluate);
      document.removeEventListener('focusout', afterLeaving);
      root.classList.remove('kovari-kb-open');
    };
  }, []);
}

// Theme, form display preferences and layout: what is applied to the document
// root, what is remembered for the device and for the current account, and
// the phone layout flag. Stored values are written by the event handlers and
// effects here, never from inside a state updater.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  appliquerVariablesAffichage,
  lirePreferencesAffichage,
  memoriserPreferencesAffichage,
  type PreferencesAffichage,
  valeursParDefaut,
} from './displayPrefs';
import { clavierOuvert, estDispositionTelephone, LARGEUR_TELEPHONE_MAX, lireViewport } from './layout';
import { appliquerThemeDocument, lireTheme, memoriserTheme, type Theme, themeInverse } from './theme';

/**
 * `idSession` is the unlocked account (null while none is); the viewport is
 * read again whenever `reevaluation` changes (a face or a screen change).
 */
export function useThemeEtDisposition(idSession: string | null, reevaluation: unknown) {
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const [viewport, setViewport] = useState(lireViewport);
  const telephone = estDispositionTelephone(viewport);
  const [prefs, setPrefs] = useState<PreferencesAffichage>(() => lirePreferencesAffichage(telephone));
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;

  useLayoutEffect(() => appliquerThemeDocument(theme), [theme]);

  // When an account becomes current its own theme is read before anything is written under its key.
  useEffect(() => {
    if (!idSession) return;
    const t = lireTheme(idSession);
    memoriserTheme(t, idSession);
    setTheme(t);
  }, [idSession]);

  const basculerTheme = useCallback(() => {
    const next = themeInverse(themeRef.current);
    themeRef.current = next;
    memoriserTheme(next, idSession);
    setTheme(next);
  }, [idSession]);

  useEffect(() => {
    const lire = () => setViewport(lireViewport());
    window.addEventListener('resize', lire);
    window.addEventListener('orientationchange', lire);
    return () => {
      window.removeEventListener('resize', lire);
      window.removeEventListener('orientationchange', lire);
    };
  }, []);

  useEffect(() => setViewport(lireViewport()), [idSession, reevaluation]);

  useEffect(() => {
    const p = lirePreferencesAffichage(telephone, idSession);
    setPrefs(idSession ? memoriserPreferencesAffichage(telephone, p, idSession) : p);
  }, [telephone, idSession]);

  useLayoutEffect(() => appliquerVariablesAffichage(prefs), [prefs]);

  const changerPrefs = useCallback(
    (hauteurChampPx: number, espacementLibellePx: number) => {
      const next = memoriserPreferencesAffichage(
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
    const d = valeursParDefaut(telephone);
    changerPrefs(d.hauteurChampPx, d.espacementLibellePx);
  }, [telephone, changerPrefs]);

  useClasseClavier();

  return { theme, basculerTheme, telephone, prefs, changerPrefs, retablirPrefs };
}

/** Marks the document root while the on-screen keyboard is open (below 640 px). */
function useClasseClavier() {
  useEffect(() => {
    const root = document.documentElement;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const evaluer = () => {
      const active = document.activeElement as HTMLInputElement | null;
      const ouvert = clavierOuvert({
        width: lireViewport().width,
        innerHeight: window.innerHeight,
        visualViewportHeight: window.visualViewport?.height ?? null,
        focused: active && active !== document.body ? { tagName: active.tagName, type: active.type ?? null } : null,
      });
      root.classList.toggle('kovari-kb-open', ouvert && lireViewport().width <= LARGEUR_TELEPHONE_MAX);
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

// The licence notices of the third-party code, made by the build (see
// notices/thirdPartyNotices.ts at the root of the interface).
declare module 'virtual:kovari-notices' {
  export interface NoticeTiers {
    nom: string;
    version: string;
    licence: string;
    texte: string;
    avis?: string;
  }
  export const NOTICES_TIERS: { paquets: NoticeTiers[]; autres: string[] };
}

// The translation hook of components. A subtree may speak a fixed language (the kiosk screens
// do); everything else speaks the current one and re-renders when it changes.
import { createContext, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { i18next, loadLanguage } from './i18n';

const FixedLanguage = createContext<string | undefined>(undefined);

export function LanguageScope({ language, children }: { language: string; children: ReactNode }) {
  return <FixedLanguage.Provider value={language}>{children}</FixedLanguage.Provider>;
}

export function useT(): { t: (key: string, values?: Record<string, unknown>) => string; language: string } {
  const fixed = useContext(FixedLanguage);
  if (fixed) void loadLanguage(fixed);
  const { t, i18n } = useTranslation('translation', fixed ? { lng: fixed } : undefined);
  // The same function until the language changes: components name `t` among their effects' and
  // callbacks' inputs, and a new one each render re-ran those effects on every render (a camera
  // tile asked for its still again after each answer).
  const translate = useCallback((key: string, values?: Record<string, unknown>) => t(key, values), [t]);
  const language = fixed ?? i18n.language;
  return useMemo(() => ({ t: translate, language }), [translate, language]);
}

let tablesAdded = 0;
function subscribeTables(onChange: () => void): () => void {
  const added = () => {
    tablesAdded += 1;
    onChange();
  };
  i18next.store.on('added', added);
  return () => i18next.store.off('added', added);
}

/** Draws again once a language's table lands: texts looked up through `fixedT` before it had were English. */
export function useTablesAdded(): number {
  return useSyncExternalStore(subscribeTables, () => tablesAdded);
}

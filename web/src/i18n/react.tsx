// The translation hook of components. A subtree may speak a fixed language (the kiosk screens
// do); everything else speaks the current one and re-renders when it changes.
import { createContext, useContext, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { loadLanguage } from './i18n';

const FixedLanguage = createContext<string | undefined>(undefined);

export function LanguageScope({ language, children }: { language: string; children: ReactNode }) {
  return <FixedLanguage.Provider value={language}>{children}</FixedLanguage.Provider>;
}

export function useT(): { t: (key: string, values?: Record<string, unknown>) => string; language: string } {
  const fixed = useContext(FixedLanguage);
  if (fixed) void loadLanguage(fixed);
  const { t, i18n } = useTranslation('translation', fixed ? { lng: fixed } : undefined);
  return { t: (key, values) => t(key, values), language: fixed ?? i18n.language };
}

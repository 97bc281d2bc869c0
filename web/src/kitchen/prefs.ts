// The screen's own preferences, `pages.kds`: read once, each change saved at once (from a pop-out
// through the main window) under one busy guard.
import { useCallback, useEffect, useRef, useState } from 'react';

import { errorText } from '../logger';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { kitchenNotice } from './notice';

export type Density = 'roomy' | 'normal' | 'tight';
export type KdsPrefs = {
  ticketDensity: Density;
  laneLayout: 'columns' | 'stacked';
  paceStrip: boolean;
  paceWindow: 15 | 30;
  keyMap: unknown;
  allDayOpen: boolean;
  allDayMode: 'dishes' | 'ingredients';
};

export function readKdsPrefs(section: Record<string, unknown>): KdsPrefs {
  const density = section.ticketDensity;
  return {
    ticketDensity: density === 'roomy' || density === 'tight' ? density : 'normal',
    laneLayout: section.laneLayout === 'stacked' ? 'stacked' : 'columns',
    paceStrip: section.paceStrip === true,
    paceWindow: section.paceWindow === 15 ? 15 : 30,
    keyMap: section.keyMap,
    allDayOpen: section.allDayOpen === true,
    allDayMode: section.allDayMode === 'ingredients' ? 'ingredients' : 'dishes',
  };
}

export function useKdsPrefs() {
  const [prefs, setPrefs] = useState<KdsPrefs>(readKdsPrefs({}));
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  useEffect(() => {
    let live = true;
    void loadPreferences().then((p) => {
      if (!live) return;
      setPrefs(readKdsPrefs(p.pages.kds));
      setLoaded(true);
    });
    return () => {
      live = false;
    };
  }, []);
  /** Saves a partial change; a member set to undefined is removed. */
  const save = useCallback((change: Record<string, unknown>) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setPrefs((p) => readKdsPrefs({ ...p, ...change }));
    updatePreferences({ pages: { kds: change } })
      .then((saved) => setPrefs(readKdsPrefs(saved.pages.kds)))
      .catch((failure: unknown) => kitchenNotice('error', errorText(failure)))
      .finally(() => {
        savingRef.current = false;
        setSaving(false);
      });
  }, []);
  return { prefs, loaded, saving, save };
}

// The settings page's three ways to reach a tab: the board of cards, the same board compact, and
// the list rail beside the open tab; the switch between them, which this device keeps; and the
// modules button under the board.
import { useEffect, useLayoutEffect, useState, type ReactNode, type RefObject } from 'react';

import { useT } from '../i18n/react';
import { errorText, reportReadFailure } from '../logger';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { MODULES } from './modules';
import type { NavGroup } from './navigation';

export type NavMode = 'grid' | 'compact' | 'rail';

/** The stored layout, read once; "grid" until read and when the read fails. */
export function useNavMode(): [NavMode, (mode: NavMode) => void] {
  const [mode, setMode] = useState<NavMode>('grid');
  useEffect(() => {
    let live = true;
    loadPreferences().then(
      (prefs) => live && setMode(prefs.display.settingsNav),
      (failure: unknown) => reportReadFailure('settings nav mode', errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, []);
  const change = (next: NavMode) => {
    setMode(next);
    void updatePreferences({ display: { settingsNav: next } }).catch(() => undefined);
  };
  return [mode, change];
}

export const rootPixels = () => {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
};

/** Whether the element is at least `rem` wide, measured again on every resize. */
export function useWideEnough(ref: RefObject<HTMLElement>, rem: number): boolean {
  const [wide, setWide] = useState(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWide(el.getBoundingClientRect().width >= rem * rootPixels());
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [ref, rem]);
  return wide;
}

/** The rail is shown only where there is room for it; a narrower page shows the board. */
export const effectiveMode = (stored: NavMode, wide: boolean): NavMode => (stored === 'rail' && !wide ? 'grid' : stored);

/**
 * The compact card's width in rem: room for the widest single word of any label (measured in
 * pixels, plus 2) beside the icon, at least 9.25, raised to the next quarter.
 */
export function compactCardRem(widestWordPx: readonly number[], rootPx: number): number {
  const needed = Math.max(9.25, ...widestWordPx.map((px) => (px + 2) / rootPx + 3.25));
  return Math.ceil(needed * 4 - 1e-9) / 4;
}

/** The widest word of each label, in the font the compact labels are drawn in. */
export function widestWords(labels: readonly string[], font: string): number[] {
  const context = document.createElement('canvas').getContext('2d');
  if (!context) return [];
  context.font = font;
  return labels.map((label) => Math.max(0, ...label.split(/\s+/).map((word) => context.measureText(word).width)));
}

export function NavModeSwitch({ mode, offerList, onChange }: { mode: NavMode; offerList: boolean; onChange: (mode: NavMode) => void }) {
  const { t } = useT();
  const all: [NavMode, string][] = [['grid', 'cards'], ['compact', 'compact'], ['rail', 'list']];
  const modes = all.filter(([value]) => offerList || value !== 'rail');
  return (
    <div className="settings-layouts" role="group" aria-label={t('corvanto.settings_layout.label')}>
      {modes.map(([value, key]) => (
        <button key={value} type="button" aria-pressed={mode === value} className={mode === value ? 'settings-layouts__button is-chosen' : 'settings-layouts__button'} onClick={() => onChange(value)}>
          {t(`corvanto.settings_layout.${key}`)}
        </button>
      ))}
    </div>
  );
}

/** The mark a page the venue's back office owns carries on the board and the rail. */
export function ManagedMark() {
  const { t } = useT();
  return (
    <span className="settings-managed-mark" data-managed="true" title={t('corvanto.settings_page.managed_badge')} aria-hidden="true">
      <svg viewBox="0 0 24 24" width="16" height="16"><path d="M7 18h10a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.2 9.1 4.5 4.5 0 0 0 7 18z" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" /></svg>
    </span>
  );
}

/** The list rail: each group's caption and a button per tab, the open one marked. */
export function RailNav({ groups, current, onOpen, ruleAboveDevice, footer, managed = new Set<string>() }: {
  groups: readonly NavGroup[]; current: string | null; onOpen: (tab: string) => void; ruleAboveDevice: boolean; footer?: ReactNode;
  /** The pages the venue's back office owns, marked so; none on a venue it does not manage. */
  managed?: ReadonlySet<string>;
}) {
  const { t } = useT();
  return (
    <nav className="settings-rail" role="navigation" aria-label={t('corvanto.settings_page.board')}>
      {groups.filter((g) => g.items.length > 0).map((group) => (
        <section key={group.label} className={group.perDevice && ruleAboveDevice ? 'settings-rail__group settings-rail__group--ruled' : 'settings-rail__group'}>
          {group.perDevice ? null : <h2 className="settings-rail__caption">{group.label}</h2>}
          {group.items.map((item) => (
            <button key={item.id} type="button" aria-current={item.id === current ? 'page' : undefined}
              className={item.id === current ? 'settings-rail__item is-open' : 'settings-rail__item'} onClick={() => onOpen(item.id)}>
              {item.label}
              {managed.has(item.id) ? <ManagedMark /> : null}
            </button>
          ))}
        </section>
      ))}
      {footer}
    </nav>
  );
}

/** How many modules are off among those that apply to the venue's country. */
export function modulesOff(states: Readonly<Record<string, boolean | null>>, country: string | null): number {
  return MODULES.filter((m) => states[m.id] === false && (!m.countries || !country || m.countries.includes(country))).length;
}

export function ModulesButton({ states, country, onOpen }: { states: Readonly<Record<string, boolean | null>>; country: string | null; onOpen: () => void }) {
  const { t } = useT();
  const off = modulesOff(states, country);
  return (
    <button type="button" className="button-outline settings-modules-button" onClick={onOpen}>
      {off === 0 ? t('corvanto.settings_nav.modules') : t('corvanto.settings_layout.modules_off', { count: off })}
    </button>
  );
}

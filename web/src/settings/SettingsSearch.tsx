// The settings header's search: a drop-down over the tab and field names and the hints beside
// them, and the flash that shows which field a result points to once its tab is open.
import { useEffect, useMemo, useRef, useState } from 'react';

import { useT } from '../i18n/react';
import { searchSettings, type NavGroup, type SearchResult } from './navigation';
import { searchEntries } from './tabs';

const SHOWN = 8;

export function SettingsSearch({ groups, hidden, onOpen }: { groups: NavGroup[]; hidden: ReadonlySet<string>; onOpen: (tab: string, field?: string) => void }) {
  const { t, language } = useT();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [highlight, setHighlight] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const entries = useMemo(() => searchEntries(t), [language]);
  const results: SearchResult[] = useMemo(() => searchSettings(groups, text, entries, hidden), [groups, text, entries, hidden]);
  const listed = text.trim().length >= 2;

  useEffect(() => {
    if (!open) return;
    input.current?.focus();
    const outside = (event: PointerEvent) => {
      if (box.current && event.target instanceof Node && !box.current.contains(event.target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [open]);

  const choose = (result: SearchResult) => {
    setOpen(false);
    setText('');
    input.current?.blur();
    onOpen(result.page, result.matched === 'field' || result.matched === 'prose' ? result.field : undefined);
  };
  const onKey = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      if (text !== '') setText('');
      else setOpen(false);
    } else if (listed && results.length > 0 && event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((h) => (h + 1) % Math.min(results.length, SHOWN));
    } else if (listed && results.length > 0 && event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => (h - 1 + Math.min(results.length, SHOWN)) % Math.min(results.length, SHOWN));
    } else if (listed && event.key === 'Enter' && results[highlight]) {
      event.preventDefault();
      choose(results[highlight]);
    }
  };
  const labelOf = (page: string) => groups.flatMap((g) => g.items).find((i) => i.id === page);
  const more = results.length - SHOWN;
  return (
    <div className="settings-search" ref={box}>
      <button type="button" className="settings-search__toggle" aria-label={t('corvanto.settings_page.search')} aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        <svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true">
          <circle cx="10.5" cy="10.5" r="6.5" fill="none" stroke="currentColor" strokeWidth="2" />
          <path d="M15.5 15.5 21 21" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
        </svg>
      </button>
      {open ? (
        <div className="settings-search__panel">
          <div className="settings-search__field">
            <input
              ref={input}
              type="search"
              aria-label={t('corvanto.settings_page.search')}
              placeholder={t('corvanto.settings_page.search')}
              value={text}
              onChange={(event) => {
                setText(event.target.value);
                setHighlight(0);
              }}
              onKeyDown={onKey}
            />
            {text !== '' ? (
              <button type="button" className="button-outline" aria-label={t('common.clear_search')} onClick={() => {
                setText('');
                input.current?.focus();
              }}>
                ×
              </button>
            ) : null}
          </div>
          {listed ? (
            results.length === 0 ? (
              <p className="settings-search__none">{t('corvanto.settings_page.no_match')}</p>
            ) : (
              <ul className="settings-search__results" role="listbox" aria-label={t('corvanto.settings_page.search')}>
                {results.slice(0, SHOWN).map((result, index) => {
                  const item = labelOf(result.page);
                  const second = result.field !== undefined ? `${result.group} · ${result.field}` : result.matched === 'hint' ? `${result.group} · ${item?.hint ?? ''}` : result.group;
                  return (
                    <li key={result.page} role="option" aria-selected={index === highlight}>
                      <button type="button" className={index === highlight ? 'settings-search__result is-highlighted' : 'settings-search__result'} onPointerEnter={() => setHighlight(index)} onClick={() => choose(result)}>
                        <span className="settings-search__label">
                          {item?.label ?? result.page}
                          {result.hidden ? <span className="badge">{t('corvanto.settings_page.hidden')}</span> : null}
                        </span>
                        <span className="settings-search__where">{second}</span>
                      </button>
                    </li>
                  );
                })}
                {more > 0 ? <li className="settings-search__more">{t('corvanto.settings_page.more_matches', { count: more })}</li> : null}
              </ul>
            )
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

const LOOK_MS = 1500;
const FLASH_MS = 1800;
const squash = (text: string | null) => (text ?? '').replace(/\s+/g, ' ').trim();

/** Looks for the field labelled `label` in the tab area for 1.5 s, and flashes it when found. */
export function flashSettingsField(area: HTMLElement, label: string): () => void {
  const wanted = squash(label);
  const started = performance.now();
  let frame = 0;
  let flashed: HTMLElement | null = null;
  let timer = 0;
  const look = () => {
    let kept: Element | null = null;
    for (const el of area.querySelectorAll('label, legend, h2, h3, h4, span, p, div, button')) {
      if (squash(el.textContent) !== wanted) continue;
      if (kept === null || kept.contains(el)) kept = el;
      else break;
    }
    if (kept instanceof HTMLElement) {
      const target = kept.closest<HTMLElement>('[data-settings-field]') ?? kept;
      const calm = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
      target.scrollIntoView?.({ block: 'center', behavior: calm ? 'auto' : 'smooth' });
      target.classList.add('settings-field-flash');
      flashed = target;
      timer = window.setTimeout(() => target.classList.remove('settings-field-flash'), FLASH_MS);
      return;
    }
    if (performance.now() - started < LOOK_MS) frame = requestAnimationFrame(look);
  };
  frame = requestAnimationFrame(look);
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    flashed?.classList.remove('settings-field-flash');
  };
}

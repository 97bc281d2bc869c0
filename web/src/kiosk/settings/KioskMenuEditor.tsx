// Settings → Kiosk → Menu: the collections, what is hidden, the picks and the upsell questions, each
// list of items chosen with the item finder. Everything edits the page's draft.
import { useState } from 'react';

import type { KioskCollection, KioskSuggestion } from '../../generated/records';
import { useT } from '../../i18n/react';
import { kioskLanguageName } from '../languages';
import { ConfirmButton } from '../../ui/ConfirmButton';
import type { LocalText } from '../../order/catalog/catalog';
import {
  finderMatches, kioskShownItems, MAX_COLLECTION_ITEMS, MAX_COLLECTIONS, MAX_OFFER, MAX_PICKS, moved, newCollectionId, toggledKey,
  type KioskMenuItem, type KioskMenuRow, type KioskSettingsDraft,
} from './draft';

const S = 'corvanto.kiosk_settings.';
const TEXT_MAX = 200;

type Props = {
  draft: KioskSettingsDraft;
  set: (patch: Partial<KioskSettingsDraft>) => void;
  rows: readonly KioskMenuRow[];
  /** The catalog's languages, the base first. */
  languages: readonly string[];
  name: (text: LocalText) => string;
};

function ItemFinder({ items, chosen, onAdd, name }: { items: readonly KioskMenuItem[]; chosen: readonly string[]; onAdd: (key: string) => void; name: (text: LocalText) => string }) {
  const { t } = useT();
  const [search, setSearch] = useState('');
  const found = finderMatches(items, search, chosen, (i) => name(i.name));
  return (
    <div className="kiosk-finder">
      <input type="search" aria-label={t(`${S}finder_label`)} placeholder={t(`${S}finder_label`)} value={search} onChange={(e) => setSearch(e.target.value)} />
      {search.trim() !== '' && found.length === 0 ? <p className="settings-row__hint">{t(`${S}finder_none`)}</p> : null}
      {found.length > 0 ? (
        <div className="settings-actions">
          {found.map((i) => (
            <button key={i.key} type="button" className="till-button till-button--outline" onClick={() => { onAdd(i.key); setSearch(''); }}>{name(i.name)}</button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

/** An ordered list of item keys with move up, move down and Remove; a key the catalog lost or the hiding keeps off says so. */
function ChosenItems({ keys, onChange, known, shown, name }: {
  keys: readonly string[];
  onChange: (keys: string[]) => void;
  known: ReadonlyMap<string, KioskMenuItem>;
  shown: ReadonlySet<string>;
  name: (text: LocalText) => string;
}) {
  const { t } = useT();
  if (keys.length === 0) return null;
  return (
    <ol className="kiosk-chosen">
      {keys.map((key, index) => {
        const item = known.get(key);
        return (
          <li key={key}>
            <span>{item ? name(item.name) : t(`${S}gone`)}</span>
            {item && !shown.has(key) ? <p className="settings-row__hint">{t(`${S}hidden_not_shown`)}</p> : null}
            <span className="settings-actions">
              <button type="button" className="till-button till-button--outline" disabled={index === 0} onClick={() => onChange(moved(keys, index, -1))}>{t(`${S}move_up`)}</button>
              <button type="button" className="till-button till-button--outline" disabled={index === keys.length - 1} onClick={() => onChange(moved(keys, index, 1))}>{t(`${S}move_down`)}</button>
              <button type="button" className="till-button till-button--outline" onClick={() => onChange(keys.filter((k) => k !== key))}>{t(`${S}remove`)}</button>
            </span>
          </li>
        );
      })}
    </ol>
  );
}

/** One text field per catalog language, at most 200 characters each. */
function LanguageTexts({ label, value, languages, onChange, placeholder }: {
  label: (language: string) => string;
  value: Readonly<Record<string, string>>;
  languages: readonly string[];
  onChange: (value: Record<string, string>) => void;
  placeholder?: string;
}) {
  return (
    <>
      {languages.map((language) => (
        <label key={language} className="settings-row">
          <span className="settings-row__label">{label(language)}</span>
          <input type="text" maxLength={TEXT_MAX} lang={language} placeholder={placeholder} value={value[language] ?? ''}
            onChange={(e) => onChange({ ...value, [language]: e.target.value })} />
        </label>
      ))}
    </>
  );
}

export function KioskMenuEditor({ draft, set, rows, languages, name }: Props) {
  const { t } = useT();
  const [opened, setOpened] = useState<string | null>(null);
  const shownItems = kioskShownItems(rows, draft.hidden);
  const shown = new Set(shownItems.map((i) => i.key));
  const known = new Map(rows.flatMap((r) => r.items.map((i) => [i.key, i] as const)));
  const chosen = (keys: readonly string[], onChange: (keys: string[]) => void) => <ChosenItems keys={keys} onChange={onChange} known={known} shown={shown} name={name} />;

  const setCollection = (index: number, patch: Partial<KioskCollection>) => set({ collections: draft.collections.map((c, i) => (i === index ? { ...c, ...patch } : c)) });
  const setRule = (index: number, patch: Partial<KioskSuggestion>) => set({ suggestions: draft.suggestions.map((r, i) => (i === index ? { ...r, ...patch } : r)) });
  const tops = rows.filter((r) => r.depth === 0);

  return (
    <>
      <section className="settings-block" aria-label={t(`${S}collections_title`)}>
        <h3 className="settings-block__title">{t(`${S}collections_title`)}</h3>
        <label className="settings-switch">
          <input type="checkbox" role="switch" checked={draft.collectionsOnly} onChange={(e) => set({ collectionsOnly: e.target.checked })} />
          <span>{t(`${S}collections_only`)}</span>
        </label>
        {draft.collections.map((c, index) => {
          const title = Object.values(c.title).find((text) => text.trim() !== '');
          return (
            <fieldset key={c.id} className="settings-block kiosk-collection">
              <legend>{title ? name(c.title) : t(`${S}collection_new`)}</legend>
              <LanguageTexts label={(language) => t(`${S}collection_name`, { language: kioskLanguageName(language) })} value={c.title} languages={languages}
                onChange={(value) => setCollection(index, { title: value })} />
              <div className="settings-actions">
                <button type="button" className="till-button till-button--outline" disabled={index === 0} onClick={() => set({ collections: moved(draft.collections, index, -1) })}>{t(`${S}move_up`)}</button>
                <button type="button" className="till-button till-button--outline" disabled={index === draft.collections.length - 1} onClick={() => set({ collections: moved(draft.collections, index, 1) })}>{t(`${S}move_down`)}</button>
                <ConfirmButton confirmLabel={t(`${S}collection_delete_confirm`)} onConfirm={() => set({ collections: draft.collections.filter((_, i) => i !== index) })}>{t(`${S}collection_delete`)}</ConfirmButton>
              </div>
              {chosen(c.items, (items) => setCollection(index, { items }))}
              {c.items.length < MAX_COLLECTION_ITEMS ? <ItemFinder items={shownItems} chosen={c.items} name={name} onAdd={(key) => setCollection(index, { items: [...c.items, key] })} /> : null}
            </fieldset>
          );
        })}
        {draft.collections.length < MAX_COLLECTIONS ? (
          <button type="button" className="till-button till-button--outline" onClick={() => set({ collections: [...draft.collections, { id: newCollectionId(), title: {}, items: [] }] })}>{t(`${S}collection_add`)}</button>
        ) : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}hidden_title`)}>
        <h3 className="settings-block__title">{t(`${S}hidden_title`)}</h3>
        {rows.length === 0 ? <p>{t(`${S}hidden_empty`)}</p> : (
          <ul className="kiosk-hidden-rows">
            {rows.map((row) => {
              const rowHidden = draft.hidden.categories.includes(row.key);
              const ticked = row.underHidden || rowHidden;
              const count = t(`${S}item_count`, { count: row.items.length }) + (row.withheld > 0 ? ` · ${t(`${S}withheld_count`, { count: row.withheld })}` : '');
              return (
                <li key={row.key} style={{ paddingInlineStart: `${row.depth * 1.5}rem` }}>
                  <label className="settings-switch">
                    <input type="checkbox" checked={ticked} disabled={row.underHidden}
                      onChange={(e) => set({ hidden: { ...draft.hidden, categories: toggledKey(draft.hidden.categories, row.key, e.target.checked) } })} />
                    <span>{name(row.title)}</span>
                  </label>
                  <span className="settings-row__hint"> {row.underHidden ? t(`${S}hidden_with_above`) : count}</span>
                  {row.items.length > 0 ? (
                    <button type="button" className="till-button till-button--outline" aria-expanded={opened === row.key} onClick={() => setOpened(opened === row.key ? null : row.key)}>
                      {t(`${S}show_items`)}
                    </button>
                  ) : null}
                  {opened === row.key ? (
                    <ul>
                      {row.items.map((item) => (
                        <li key={item.key}>
                          <label className="settings-switch">
                            <input type="checkbox" checked={ticked || draft.hidden.items.includes(item.key)} disabled={ticked}
                              onChange={(e) => set({ hidden: { ...draft.hidden, items: toggledKey(draft.hidden.items, item.key, e.target.checked) } })} />
                            <span>{name(item.name)}</span>
                          </label>
                        </li>
                      ))}
                    </ul>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section className="settings-block" aria-label={t(`${S}picks_title`)}>
        <h3 className="settings-block__title">{t(`${S}picks_title`)}</h3>
        <p className="settings-row__hint">{t(`${S}picks_hint`, { max: MAX_PICKS })}</p>
        {chosen(draft.featured, (featured) => set({ featured }))}
        {draft.featured.length < MAX_PICKS ? <ItemFinder items={shownItems} chosen={draft.featured} name={name} onAdd={(key) => set({ featured: [...draft.featured, key] })} /> : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}suggest_title`)}>
        <h3 className="settings-block__title">{t(`${S}suggest_title`)}</h3>
        {draft.suggestions.map((rule, index) => {
          const categories = [
            ...draft.collections.map((c) => ({ value: `collection:${c.id}`, label: Object.values(c.title).some((x) => x.trim()) ? name(c.title) : t(`${S}collection_new`) })),
            ...tops.filter((r) => !draft.hidden.categories.includes(r.key) || r.key === rule.whenCategory).map((r) => ({ value: r.key, label: name(r.title) })),
          ];
          if (rule.whenCategory !== null && !categories.some((c) => c.value === rule.whenCategory)) categories.push({ value: rule.whenCategory, label: t(`${S}gone`) });
          return (
            <fieldset key={index} className="settings-block kiosk-question">
              <label className="settings-row">
                <span className="settings-row__label">{t(`${S}upsell_timing`)}</span>
                <select className="settings-select" value={rule.timing === 'after_add' ? 'after_add' : 'checkout'} onChange={(e) => setRule(index, { timing: e.target.value })}>
                  <option value="checkout">{t(`${S}timing_checkout`)}</option>
                  <option value="after_add">{t(`${S}timing_after_add`)}</option>
                </select>
              </label>
              <label className="settings-row">
                <span className="settings-row__label">{t(`${S}suggest_when`)}</span>
                <select className="settings-select" value={rule.whenCategory ?? ''} onChange={(e) => setRule(index, { whenCategory: e.target.value === '' ? null : e.target.value })}>
                  <option value="">{t(`${S}any_category`)}</option>
                  {categories.map((c) => <option key={c.value} value={c.value}>{c.label}</option>)}
                </select>
              </label>
              <LanguageTexts label={(language) => t(`${S}suggest_question`, { language: kioskLanguageName(language) })} value={rule.title} languages={languages}
                placeholder={t(`${S}suggest_placeholder`)} onChange={(title) => setRule(index, { title })} />
              <p>{t(`${S}suggest_offer`, { max: MAX_OFFER })}</p>
              {chosen(rule.offer, (offer) => setRule(index, { offer }))}
              {rule.offer.length < MAX_OFFER ? <ItemFinder items={shownItems} chosen={rule.offer} name={name} onAdd={(key) => setRule(index, { offer: [...rule.offer, key] })} /> : null}
              <div className="settings-actions">
                <button type="button" className="till-button till-button--outline" disabled={index === 0} onClick={() => set({ suggestions: moved(draft.suggestions, index, -1) })}>{t(`${S}move_up`)}</button>
                <button type="button" className="till-button till-button--outline" disabled={index === draft.suggestions.length - 1} onClick={() => set({ suggestions: moved(draft.suggestions, index, 1) })}>{t(`${S}move_down`)}</button>
                <button type="button" className="till-button till-button--outline" onClick={() => set({ suggestions: draft.suggestions.filter((_, i) => i !== index) })}>{t(`${S}suggest_remove`)}</button>
              </div>
            </fieldset>
          );
        })}
        <button type="button" className="till-button till-button--outline"
          onClick={() => set({ suggestions: [...draft.suggestions, { whenCategory: null, offer: [], timing: 'checkout', title: {} }] })}>{t(`${S}suggest_add`)}</button>
      </section>
    </>
  );
}

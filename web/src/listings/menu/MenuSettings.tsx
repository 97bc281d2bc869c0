// The Menu page's settings boxes: the photo check, the languages the listing takes, the price list
// it publishes at, the labels sent to the platform, and the categories of a menu edited in place.
import { useState } from 'react';

import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { changeMenuSetting } from '../../platform/menu-settings';
import { platformLabel } from '../../platform/platforms';
import { showToast } from '../../platform/toasts';
import { staffState } from '../../staff/state';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { FieldRow, SwitchRow } from '../../ui/settings-rows';
import { withVenueClient } from '../../intake/venue-call';
import type { PlatformItem, PriceList } from './convert';
import type { LabelSlug } from './labels';
import { takesLanguage, wholeMenuOf, type ListingFacts } from './model';
import {
  checkPhotos, labelRows, languagesPatch, platformCategories, priceListState, selectableLists, withBinding, withLabel, type CategoryRow,
  type PhotoCheck, type PriceListNote,
} from './settings';

const K = 'corvanto.menu_page.';
const BASE_PRICES = '';
const actor = () => staffState.get().staff?.id ?? null;

function languageName(tag: string, uiLanguage: string): string {
  try {
    return new Intl.DisplayNames([uiLanguage, 'en'], { type: 'language' }).of(tag) ?? tag;
  } catch {
    return tag;
  }
}

export function PhotoCheckBox({ facts, items, uploaded, check, onCheck }: {
  facts: ListingFacts; items: readonly PlatformItem[]; uploaded: ReadonlyMap<string, string>; check: PhotoCheck | null; onCheck: (c: PhotoCheck | null) => void;
}) {
  const { t } = useT();
  const [busy, setBusy] = useState(false);
  const count = items.filter((i) => i.imageUrl).length;
  if (count === 0) return null;
  const run = async () => {
    setBusy(true);
    try {
      const menu = await withVenueClient(facts.bridgeVenueId, (c) => wholeMenuOf(c, facts.platform));
      onCheck(checkPhotos(items, menu.items, uploaded));
    } catch (failure) {
      onCheck(null);
      showToast({ tone: 'error', title: t(`${K}photo_check_failed`), detail: failureMessage(failure), ms: 15_000 });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-labelledby="menu-photos">
      <h2 id="menu-photos">{t(`${K}photos_title`)}</h2>
      <p>{t(`${K}photos_carried`, { count })}</p>
      <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void run()}>{t(`${K}check_photos`)}</button>
      {check ? <p role="status">{photoCheckText(t, check)}</p> : null}
    </section>
  );
}

type T = (key: string, values?: Record<string, unknown>) => string;
function photoCheckText(t: T, check: PhotoCheck): string {
  if (check.kind === 'nothing_served') return t(`${K}photos_nothing_served`);
  if (check.kind === 'all_arrived') return t(`${K}photos_all_arrived`, { count: check.count });
  const line = t(`${K}photos_some_arrived`, { arrived: check.arrived, total: check.total, names: check.missing.join(', ') });
  if (check.cannotArrive.length === 0) return line;
  return `${line} ${t(`${K}photos_cannot_arrive`, { count: check.cannotArrive.length, names: check.cannotArrive.join(', ') })}`;
}

export function LanguagesBox({ venueLanguages, listingLanguages, onPatch }: {
  venueLanguages: readonly string[]; listingLanguages: readonly string[] | null; onPatch: (languages: string[] | null) => Promise<void>;
}) {
  const { t, language: ui } = useT();
  const [busy, setBusy] = useState(false);
  if (venueLanguages.length < 2) return null;
  const base = venueLanguages[0];
  const change = async (language: string, on: boolean) => {
    setBusy(true);
    try {
      await onPatch(languagesPatch(venueLanguages, listingLanguages, language, on));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-labelledby="menu-languages">
      <h2 id="menu-languages">{t(`${K}languages_title`)}</h2>
      <p>{t(`${K}languages_hint`)}</p>
      {venueLanguages.map((l) => (
        <SwitchRow key={l} label={l === base ? `${languageName(l, ui)} (${t(`${K}language_base`)})` : languageName(l, ui)}
          checked={l === base || takesLanguage(listingLanguages, l)} disabled={busy || l === base} onChange={(on) => void change(l, on)} />
      ))}
    </section>
  );
}

export function PriceListBox({ settingsKey, lists, boundId, list, venueCurrency, platformCurrency, markupPercent, onBound }: {
  settingsKey: string; lists: readonly PriceList[]; boundId: string | null; list: PriceList | null; venueCurrency: string;
  platformCurrency: string | null; markupPercent: number | undefined; onBound: (bindings: Record<string, unknown>) => void;
}) {
  const { t } = useT();
  const [busy, setBusy] = useState(false);
  if (lists.length === 0 && boundId === null) return null;
  const choices = selectableLists(lists, venueCurrency, platformCurrency, boundId);
  const state = priceListState(list, boundId, markupPercent, venueCurrency);
  const choose = async (value: string) => {
    setBusy(true);
    try {
      let next: ReturnType<typeof withBinding> = {};
      await changeMenuSetting(actor(), 'intake.priceListBindings', (current) => {
        next = withBinding(current, settingsKey, value === BASE_PRICES ? null : value);
        return next;
      });
      onBound(next);
      showToast({ tone: 'success', title: t(`${K}price_list_saved`) });
    } catch (failure) {
      showToast({ tone: 'error', title: t(`${K}price_list_not_saved`), detail: failureMessage(failure), ms: 15_000 });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-labelledby="menu-price-list">
      <h2 id="menu-price-list">{t(`${K}price_list_title`)}</h2>
      <FieldRow label={t(`${K}price_list_label`)}>
        {(id) => (
          <select id={id} className="till-input" value={boundId ?? BASE_PRICES} disabled={busy || state.disabled} onChange={(e) => void choose(e.target.value)}>
            <option value={BASE_PRICES}>{t(`${K}base_prices`)}</option>
            {choices.map((l) => <option key={l.id} value={l.id}>{l.currency ? `${l.name ?? l.id} (${l.currency})` : l.name ?? l.id}</option>)}
            {boundId !== null && !list ? <option value={boundId}>{boundId}</option> : null}
          </select>
        )}
      </FieldRow>
      {state.notes.map((note) => <p key={note.kind} role={note.kind.startsWith('hint') ? undefined : 'alert'}>{priceListNote(t, note)}</p>)}
    </section>
  );
}

function priceListNote(t: T, note: PriceListNote): string {
  switch (note.kind) {
    case 'markup_blocks': return t(`${K}price_list_markup_blocks`, { percent: note.percent });
    case 'markup_on_top': return t(`${K}price_list_markup_on_top`, { percent: note.percent });
    case 'missing_list': return t(`${K}price_list_missing`);
    case 'hint_same_currency': return t(`${K}price_list_hint`);
    case 'hint_other_currency': return t(`${K}price_list_hint_currency`, { currency: note.currency });
  }
}

export function LabelsBox({ facts, settingsKey, excluded, onExcluded }: {
  facts: ListingFacts; settingsKey: string; excluded: readonly LabelSlug[]; onExcluded: (excluded: LabelSlug[]) => void;
}) {
  const { t } = useT();
  const [busy, setBusy] = useState(false);
  const change = async (slug: LabelSlug, on: boolean) => {
    setBusy(true);
    try {
      let excludedNow: LabelSlug[] = [...excluded];
      await changeMenuSetting(actor(), 'intake.platformLabels', (current) => {
        const next = withLabel(current, settingsKey, excluded, slug, on);
        excludedNow = next.excluded;
        return next.document;
      });
      onExcluded(excludedNow);
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure), ms: 15_000 });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-labelledby="menu-labels">
      <h2 id="menu-labels">{t(`${K}labels_title`, { platform: platformLabel(facts.platform) })}</h2>
      {facts.labelTags === null ? <p>{t(`${K}labels_unknown`)}</p> : (
        labelRows(facts.labelTags, excluded).map((row) => (
          <SwitchRow key={row.slug} label={t(`corvanto.catalog.label_${row.slug}`)} checked={row.on} disabled={busy || row.tag === null}
            hint={row.tag ?? t(`${K}no_badge`)} onChange={(on) => void change(row.slug, on)} />
        ))
      )}
    </section>
  );
}

export function CategoriesBox({ facts }: { facts: ListingFacts }) {
  const { t } = useT();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [rows, setRows] = useState<CategoryRow[] | null>(null);
  if (!facts.supportsMenuAuthoring) {
    return (
      <section aria-labelledby="menu-categories">
        <h2 id="menu-categories">{t(`${K}categories_title`)}</h2>
        <p>{t(`${K}categories_unsupported`)}</p>
      </section>
    );
  }
  const read = async () => {
    try {
      const [menu, tree] = await withVenueClient(facts.bridgeVenueId, (c) =>
        Promise.all([wholeMenuOf(c, facts.platform), c.getPlatformCategories(facts.platform).catch(() => null)]));
      setRows(platformCategories(menu.items, tree));
    } catch (failure) {
      showToast({ tone: 'error', title: t(`${K}categories_read_failed`), detail: failureMessage(failure), ms: 15_000 });
    }
  };
  const edit = async (op: Record<string, unknown>, done: string) => {
    setBusy(true);
    try {
      await withVenueClient(facts.bridgeVenueId, (c) => c.authorMenu(facts.platform, [op]));
      showToast({ tone: 'success', title: done });
      if (op.op === 'upsertCategory') setName('');
      await read();
    } catch (failure) {
      showToast({ tone: 'error', title: t(`${K}category_not_taken`), detail: failureMessage(failure), ms: 15_000 });
    } finally {
      setBusy(false);
    }
  };
  const trimmed = name.trim();
  return (
    <section aria-labelledby="menu-categories">
      <h2 id="menu-categories">{t(`${K}categories_title`)}</h2>
      <FieldRow label={t(`${K}category_name`)}>
        {(id) => <input id={id} className="till-input" value={name} onChange={(e) => setName(e.target.value)} />}
      </FieldRow>
      <button type="button" className="till-button" disabled={busy || trimmed === ''}
        onClick={() => void edit({ op: 'upsertCategory', path: [trimmed] }, t(`${K}category_added`))}>{t(`${K}add_category`)}</button>
      <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void read()}>{t(`${K}show_categories`)}</button>
      {rows ? (
        <ul className="menu-page__categories" aria-label={t(`${K}categories_list`)}>
          {rows.map((row) => (
            <li key={row.name}>
              <span>{row.name} ({row.items})</span>
              {row.items === 0 ? (
                <ConfirmButton disabled={busy} label={t(`${K}delete_category`, { name: row.name })} confirmLabel={t(`${K}delete_category_confirm`)}
                  onConfirm={() => void edit({ op: 'deleteCategory', path: [row.name] }, t(`${K}category_deleted`))}>
                  {t(`${K}delete_category`, { name: row.name })}
                </ConfirmButton>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

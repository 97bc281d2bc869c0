// Adding, editing or deleting one product on a platform whose menu the terminal edits in place:
// the product's code, name, description, translations, price, category and option groups (for an
// existing product only when asked) go up as one `upsertItem`; a delete is one `deleteItem`.
import { useEffect, useState } from 'react';

import { digitsOfCurrency, parseMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { languages as supportedLanguages } from '../../i18n/languages';
import { failureMessage } from '../../intake/errors';
import { readSettings } from '../../platform/client';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import { displayText } from '../menu/convert';
import type { Loaded } from './CatalogView';
import type { PlatformItem } from './platform-catalog';
import { formOf, productLanguages, upsertOf, withPicked, type GroupForm, type ProductForm } from './product-edit';

const K = 'corvanto.platform_catalog.';

export type AuthoringClient = { authorMenu(platform: string, ops: unknown): Promise<unknown> };

/** The detail's block: what can be changed here, "Edit" and a confirmed "Delete". */
export function ProductOnPlatform({ item, platform, client, loaded, onDone }: {
  item: PlatformItem; platform: string; client: AuthoringClient; loaded: Loaded; onDone: () => void;
}) {
  const { t } = useT();
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const remove = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await client.authorMenu(platform, [{ op: 'deleteItem', sku: item.sku }]);
      onDone();
    } catch (e) {
      setFailure(`${t(`${K}edit_refused`)}: ${failureMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <fieldset className="platform-catalog__box">
      <legend>{t(`${K}edit_title`)}</legend>
      <p className="platform-catalog__note">{t(`${K}edit_lead`)}</p>
      <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setEditing(true)}>{t('common.edit')}</button>
      <ConfirmButton className="till-button till-button--danger" disabled={busy} onConfirm={() => void remove()}>
        {t('common.delete')}
      </ConfirmButton>
      {failure ? <p role="alert">{failure}</p> : null}
      {editing ? <ProductDialog item={item} platform={platform} client={client} loaded={loaded} onClose={() => setEditing(false)} onSaved={onDone} /> : null}
    </fieldset>
  );
}

/** "New product on the platform" beside the list, opening the same form with nothing in it. */
export function NewProductOnPlatform({ platform, client, loaded, onDone }: { platform: string; client: AuthoringClient; loaded: Loaded; onDone: () => void }) {
  const { t } = useT();
  const [adding, setAdding] = useState(false);
  return (
    <div>
      <button type="button" className="till-button till-button--outline" onClick={() => setAdding(true)}>{t(`${K}new_title`)}</button>
      {adding ? <ProductDialog item={null} platform={platform} client={client} loaded={loaded} onClose={() => setAdding(false)} onSaved={onDone} /> : null}
    </div>
  );
}

function useVenueLanguages(): string[] | null {
  const [found, setFound] = useState<string[] | null>(null);
  useEffect(() => {
    let live = true;
    readSettings(['catalog.languages']).then((read) => live && setFound(read['catalog.languages'] ?? []), () => live && setFound([]));
    return () => {
      live = false;
    };
  }, []);
  return found;
}

/** The one form of both: an existing product (its code fixed), or a new one when `item` is null. */
function ProductDialog({ item, platform, client, loaded, onClose, onSaved }: {
  item: PlatformItem | null; platform: string; client: AuthoringClient; loaded: Loaded; onClose: () => void; onSaved: () => void;
}) {
  const { t } = useT();
  const venueLanguages = useVenueLanguages();
  const currency = item?.currency ?? loaded.currency;
  const digits = digitsOfCurrency(currency);
  const [picked, setPicked] = useState('');
  const [form, setForm] = useState<ProductForm>(() => formOf(item, productLanguages(item, []), digits));
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    if (!venueLanguages) return;
    // The venue's languages join once known; what was typed meanwhile stays.
    setForm((f) => {
      const translations = { ...f.translations };
      for (const tag of productLanguages(item, venueLanguages)) translations[tag] ??= { name: '', description: '' };
      return { ...f, translations };
    });
  }, [venueLanguages, item]);
  const categories = [...new Set((loaded.tree ?? []).map((c) => c.name))];
  // A new product under a code the platform already holds would replace that product, option groups
  // and all: that is an edit, made from the product itself.
  const taken = item === null && loaded.menu.items.some((i) => i.sku === form.sku.trim());
  const op = taken ? null : upsertOf(form, item, currency, (typed) => parseMoney(typed, digits));
  const pick = (id: string) => {
    setPicked(id);
    const source = loaded.venue?.find((v) => v.id === id);
    if (source) setForm((f) => withPicked(f, source, digits));
  };
  const set = (patch: Partial<ProductForm>) => setForm((f) => ({ ...f, ...patch }));
  const setGroups = (groups: GroupForm[] | null) => set({ groups });

  const save = async () => {
    if (!op || busy) return;
    setBusy(true);
    setFailure(null);
    try {
      await client.authorMenu(platform, [op]);
      onClose();
      onSaved();
    } catch (e) {
      setFailure(`${t(`${K}edit_refused`)}: ${failureMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };
  const addable = supportedLanguages.filter((l) => !(l.code in form.translations));
  return (
    <TillDialog title={t(item ? `${K}edit_title` : `${K}new_title`)} onClose={() => !busy && onClose()} wide cancel>
      <div className="platform-catalog__edit">
        <p className="platform-catalog__note">{t(`${K}edit_whole`)}</p>
        {item ? <label>{t(`${K}code`)} <input value={form.sku} readOnly /></label> : (
          <>
            {loaded.venue && loaded.venue.length > 0 ? (
              <label>{t(`${K}new_pick`)} <select aria-label={t(`${K}new_pick`)} value={picked} onChange={(e) => pick(e.target.value)}>
                <option value="">{t(`${K}new_pick_none`)}</option>
                {loaded.venue.map((v) => <option key={v.id} value={v.id}>{`${displayText(v.name) || v.id} · ${v.id}`}</option>)}
              </select></label>
            ) : null}
            <label>{t(`${K}code`)} <input value={form.sku} onChange={(e) => {
              setPicked('');
              set({ sku: e.target.value });
            }} /></label>
            <p className="platform-catalog__note">{t(`${K}new_pick_note`)}</p>
            {taken ? <p role="alert">{t(`${K}new_code_taken`)}</p> : null}
          </>
        )}
        <label>{t('corvanto.catalog_tab.name')} <input value={form.name} onChange={(e) => set({ name: e.target.value })} /></label>
        <label>{t('corvanto.catalog.field_description')} <textarea value={form.description} onChange={(e) => set({ description: e.target.value })} /></label>
        <fieldset>
          <legend>{t(`${K}edit_languages`)}</legend>
          {venueLanguages && venueLanguages.length > 0 ? <p className="platform-catalog__note">{t(`${K}edit_languages_venue`)}</p> : null}
          {Object.entries(form.translations).map(([tag, texts]) => (
            <div key={tag} className="platform-catalog__language">
              <label>{t(`${K}edit_name_in`, { language: tag })} <input value={texts.name}
                onChange={(e) => set({ translations: { ...form.translations, [tag]: { ...texts, name: e.target.value } } })} /></label>
              <label>{t(`${K}edit_description_in`, { language: tag })} <input value={texts.description}
                onChange={(e) => set({ translations: { ...form.translations, [tag]: { ...texts, description: e.target.value } } })} /></label>
            </div>
          ))}
          {venueLanguages && venueLanguages.length === 0 ? (
            <select aria-label={t(`${K}edit_add_language`)} value="" onChange={(e) => e.target.value && set({ translations: { ...form.translations, [e.target.value]: { name: '', description: '' } } })}>
              <option value="">{t(`${K}edit_add_language`)}</option>
              {addable.map((l) => <option key={l.code} value={l.code}>{l.label}</option>)}
            </select>
          ) : null}
          <p className="platform-catalog__note">{t(`${K}edit_emptying`)}</p>
        </fieldset>
        <label>{t(`${K}price`)} <input inputMode="decimal" value={form.price} onChange={(e) => set({ price: e.target.value })} /></label>
        {categories.length > 0 ? (
          <label>{t(`${K}category`)} <select aria-label={t(`${K}category`)} value={form.category} onChange={(e) => set({ category: e.target.value })}>
            {!categories.includes(form.category) ? <option value="">—</option> : null}
            {categories.map((c) => <option key={c} value={c}>{c}</option>)}
          </select></label>
        ) : <p role="alert">{t(`${K}edit_no_categories`)}</p>}
        <GroupsEditor groups={form.groups} always={item === null} onChange={setGroups} />
        {failure ? <p role="alert">{failure}</p> : null}
        <button type="button" className="till-button till-button--primary" disabled={!op || busy} onClick={() => void save()}>{t(`${K}edit_save`)}</button>
      </div>
    </TillDialog>
  );
}

/** `always`: a new product's groups always go up, so there is nothing on the platform to leave alone. */
function GroupsEditor({ groups, always, onChange }: { groups: GroupForm[] | null; always: boolean; onChange: (groups: GroupForm[] | null) => void }) {
  const { t } = useT();
  const change = (index: number, group: GroupForm) => onChange((groups ?? []).map((g, i) => (i === index ? group : g)));
  return (
    <fieldset>
      <legend>{t('corvanto.menu_page.col_options')}</legend>
      {always ? null : (
        <>
          <label className="platform-catalog__switch">
            <input type="checkbox" checked={groups !== null} onChange={(e) => onChange(e.target.checked ? [] : null)} /> {t(`${K}edit_groups_replace`)}
          </label>
          <p className="platform-catalog__note">{t(`${K}edit_groups_note`)}</p>
        </>
      )}
      {(groups ?? []).map((g, index) => (
        <div key={index} className="platform-catalog__group-form">
          <label>{t('corvanto.catalog_tab.group_name')} <input value={g.name} onChange={(e) => change(index, { ...g, name: e.target.value })} /></label>
          <label><input type="checkbox" checked={g.exactlyOne} onChange={(e) => change(index, { ...g, exactlyOne: e.target.checked })} /> {t(`${K}edit_exactly_one`)}</label>
          {g.options.map((o, at) => {
            const put = (patch: Partial<typeof o>) => change(index, { ...g, options: g.options.map((x, j) => (j === at ? { ...x, ...patch } : x)) });
            return (
              <div key={at} className="platform-catalog__option-form">
                <label>{t('corvanto.catalog_tab.option_name')} <input value={o.name} onChange={(e) => put({ name: e.target.value })} /></label>
                <label>{t(`${K}code`)} <input value={o.code} onChange={(e) => put({ code: e.target.value })} /></label>
                <label>{t(`${K}edit_option_extra`)} <input inputMode="decimal" value={o.extra} onChange={(e) => put({ extra: e.target.value })} /></label>
              </div>
            );
          })}
          <button type="button" className="till-button till-button--outline" onClick={() => change(index, { ...g, options: [...g.options, { name: '', code: '', extra: '' }] })}>{t('corvanto.catalog_tab.add_option')}</button>
        </div>
      ))}
      {groups !== null ? (
        <button type="button" className="till-button till-button--outline" onClick={() => onChange([...groups, { name: '', exactlyOne: false, options: [] }])}>{t('corvanto.catalog_tab.add_group')}</button>
      ) : null}
    </fieldset>
  );
}

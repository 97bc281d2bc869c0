// Editing or deleting one product on a platform whose menu the terminal edits in place: the
// product's name, description, translations, price, category and (when asked) option groups go up
// as one `upsertItem`; a delete is one `deleteItem`.
import { useEffect, useState } from 'react';

import { digitsOfCurrency, parseMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { languages as supportedLanguages } from '../../i18n/languages';
import { failureMessage } from '../../intake/errors';
import { readSettings } from '../../platform/client';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import type { PlatformCategory, PlatformItem } from './platform-catalog';
import { formOf, productLanguages, upsertOf, type GroupForm, type ProductForm } from './product-edit';

const K = 'corvanto.platform_catalog.';

export type AuthoringClient = { authorMenu(platform: string, ops: unknown): Promise<unknown> };

/** The detail's block: what can be changed here, "Edit" and a confirmed "Delete". */
export function ProductOnPlatform({ item, platform, client, tree, onDone }: {
  item: PlatformItem; platform: string; client: AuthoringClient; tree: readonly PlatformCategory[] | null; onDone: () => void;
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
      {editing ? <ProductDialog item={item} platform={platform} client={client} tree={tree} onClose={() => setEditing(false)} onSaved={onDone} /> : null}
    </fieldset>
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

function ProductDialog({ item, platform, client, tree, onClose, onSaved }: {
  item: PlatformItem; platform: string; client: AuthoringClient; tree: readonly PlatformCategory[] | null; onClose: () => void; onSaved: () => void;
}) {
  const { t } = useT();
  const venueLanguages = useVenueLanguages();
  const digits = digitsOfCurrency(item.currency);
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
  const categories = [...new Set((tree ?? []).map((c) => c.name))];
  const op = upsertOf(form, item, item.currency, (typed) => parseMoney(typed, digits));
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
    <TillDialog title={t(`${K}edit_title`)} onClose={() => !busy && onClose()} wide cancel>
      <div className="platform-catalog__edit">
        <p className="platform-catalog__note">{t(`${K}edit_whole`)}</p>
        <label>{t(`${K}code`)} <input value={form.sku} readOnly /></label>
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
          <label>{t(`${K}category`)} <select value={form.category} onChange={(e) => set({ category: e.target.value })}>
            {!categories.includes(form.category) ? <option value="">—</option> : null}
            {categories.map((c) => <option key={c} value={c}>{c}</option>)}
          </select></label>
        ) : <p role="alert">{t(`${K}edit_no_categories`)}</p>}
        <GroupsEditor groups={form.groups} onChange={setGroups} />
        {failure ? <p role="alert">{failure}</p> : null}
        <button type="button" className="till-button till-button--primary" disabled={!op || busy} onClick={() => void save()}>{t(`${K}edit_save`)}</button>
      </div>
    </TillDialog>
  );
}

function GroupsEditor({ groups, onChange }: { groups: GroupForm[] | null; onChange: (groups: GroupForm[] | null) => void }) {
  const { t } = useT();
  const change = (index: number, group: GroupForm) => onChange((groups ?? []).map((g, i) => (i === index ? group : g)));
  return (
    <fieldset>
      <legend>{t('corvanto.menu_page.col_options')}</legend>
      <label className="platform-catalog__switch">
        <input type="checkbox" checked={groups !== null} onChange={(e) => onChange(e.target.checked ? [] : null)} /> {t(`${K}edit_groups_replace`)}
      </label>
      <p className="platform-catalog__note">{t(`${K}edit_groups_note`)}</p>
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

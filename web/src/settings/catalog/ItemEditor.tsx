// One item of the menu: its name, section, price, VAT rate, photo, stock and sale switches, the
// fields of the brand's shape and its option groups.
import { useEffect, useState } from 'react';

import { weekdayName } from '../../format/dates';
import { useT } from '../../i18n/react';
import { MEASURE_UNITS } from '../../order/catalog/catalog';
import { isObject } from '../../platform/guards';
import { GalleryPicker } from '../../ui/gallery/GalleryPicker';
import { thumbnails } from '../../ui/gallery/pictures';
import { Choice, FieldRow, SwitchRow } from '../../ui/settings-rows';
import { rateLabel, type TaxRate } from '../vat';
import {
  localWrite, newGroup, newOption, renameGroup, renameOption, textIn, type EditorField, type GroupDraft, type ItemDraft, type NumberField,
} from './model';

type T = (key: string, values?: Record<string, unknown>) => string;

/** A list typed as text, split at commas; the text is kept as typed while it reads as the list. */
function ListText({ id, value, onChange, split = /,/ }: { id: string; value: string[]; onChange: (list: string[]) => void; split?: RegExp }) {
  const [typed, setTyped] = useState(value.join(', '));
  const read = (text: string) => text.split(split).map((s) => s.trim()).filter((s) => s !== '');
  useEffect(() => {
    if (read(typed).join('\n') !== value.join('\n')) setTyped(value.join(', '));
  }, [value.join('\n')]);
  return <input id={id} type="text" value={typed} onChange={(event) => {
    setTyped(event.target.value);
    onChange(read(event.target.value));
  }} />;
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
const barcodeTexts = (value: unknown): string[] => (Array.isArray(value)
  ? value.flatMap((b) => (typeof b === 'string' ? [b] : isObject(b) && typeof b.code === 'string' ? [b.code] : []))
  : []);

type Window = { day: number; open: string; close: string };
const windowsOf = (value: unknown): Window[] => (Array.isArray(value)
  ? value.flatMap((w) => (isObject(w) && typeof w.day === 'number' ? [{ day: w.day, open: typeof w.open === 'string' ? w.open : '', close: typeof w.close === 'string' ? w.close : '' }] : []))
  : []);

export type ItemEditorProps = {
  item: ItemDraft;
  sectionKey: string;
  sections: { key: string; label: string }[];
  noun: string;
  fields: readonly EditorField[];
  showCost: boolean;
  rates: readonly TaxRate[];
  language: string;
  onRename: (name: string) => void;
  onChange: (item: ItemDraft) => void;
  onMove: (sectionKey: string) => void;
  onRemove: () => void;
  onRouting: () => void;
};

export function ItemEditor(props: ItemEditorProps) {
  const { t, language: screenLanguage } = useT();
  const { item, noun, fields, language, onChange } = props;
  const [picking, setPicking] = useState(false);
  const [photo, setPhoto] = useState<string | null>(null);
  const imageUrl = typeof item.rest.imageUrl === 'string' ? item.rest.imageUrl : null;
  useEffect(() => {
    setPhoto(null);
    if (!imageUrl) return;
    let live = true;
    void thumbnails([imageUrl]).then((found) => live && setPhoto(found.get(imageUrl) ?? null), () => undefined);
    return () => {
      live = false;
    };
  }, [imageUrl]);

  const setRest = (key: string, value: unknown) => {
    const rest = { ...item.rest };
    if (value === undefined) delete rest[key];
    else rest[key] = value;
    onChange({ ...item, rest });
  };
  const setNumber = (field: NumberField, text: string) => onChange({ ...item, numbers: { ...item.numbers, [field]: text } });
  const shows = (field: EditorField) => fields.includes(field);
  const setGroup = (index: number, group: GroupDraft) => onChange({ ...item, groups: item.groups.map((g, i) => (i === index ? group : g)) });
  const word = t(`corvanto.catalog_tab.noun_${noun}`) === `corvanto.catalog_tab.noun_${noun}` ? noun : t(`corvanto.catalog_tab.noun_${noun}`);
  const windows = windowsOf(item.rest.sellingHours);
  const setWindows = (next: Window[]) => setRest('sellingHours', next.length > 0 ? next : undefined);

  return (
    <section className="settings-block catalog-editor" role="region" aria-label={t('corvanto.catalog_tab.editor', { noun: word })}>
      <h2 className="catalog-editor__title">{item.name.trim() || t('corvanto.catalog_tab.unnamed_item', { noun: word })}</h2>
      <FieldRow label={t('corvanto.catalog_tab.name')}>
        {(id) => <input id={id} type="text" value={item.name} onChange={(event) => props.onRename(event.target.value)} />}
      </FieldRow>
      <FieldRow label={t('corvanto.catalog_tab.section')}>
        {(id) => <Choice id={id} value={props.sectionKey} options={props.sections.map((s) => ({ value: s.key, label: s.label }))} onChange={props.onMove} />}
      </FieldRow>
      <FieldRow label={t('corvanto.catalog_tab.price')}>
        {(id) => <input id={id} type="text" inputMode="decimal" value={item.priceText} onChange={(event) => onChange({ ...item, priceText: event.target.value })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.catalog_tab.vat_rate')}>
        {(id) => <Choice id={id} value={typeof item.rest.taxRate === 'string' ? item.rest.taxRate : ''} options={[
          { value: '', label: t('corvanto.catalog_tab.vat_default') },
          ...props.rates.map((r) => ({ value: r.id, label: `${r.name.trim() || r.id} — ${rateLabel(r)}` })),
          ...(typeof item.rest.taxRate === 'string' && !props.rates.some((r) => r.id === item.rest.taxRate) ? [{ value: item.rest.taxRate, label: item.rest.taxRate }] : []),
        ]} onChange={(rate) => setRest('taxRate', rate === '' ? undefined : rate)} />}
      </FieldRow>
      <div className="settings-row" data-settings-field="">
        <span className="settings-row__label">{t('corvanto.catalog_tab.photo')}</span>
        <div className="settings-row__control catalog-editor__photo">
          {imageUrl ? (photo ? <img src={photo} alt={t('corvanto.catalog_tab.photo_of', { name: item.name })} /> : <span className="catalog-editor__no-photo">{imageUrl}</span>) : null}
          <button type="button" className="button-outline" onClick={() => setPicking(true)}>{t('corvanto.catalog_tab.choose_photo')}</button>
          {imageUrl ? <button type="button" className="button-outline" onClick={() => setRest('imageUrl', undefined)}>{t('corvanto.catalog_tab.remove_photo')}</button> : null}
        </div>
      </div>
      <SwitchRow label={t('corvanto.catalog_tab.in_stock')} checked={item.rest.inStock !== false} onChange={(on) => setRest('inStock', on ? undefined : false)} />
      <SwitchRow label={t('corvanto.catalog_tab.on_sale')} checked={item.rest.active !== false} onChange={(on) => setRest('active', on ? undefined : false)} />

      {shows('description') ? (
        <FieldRow label={t('corvanto.catalog.field_description')}>
          {(id) => <textarea id={id} rows={2} value={textIn(item.rest.description, language)} onChange={(event) =>
            setRest('description', event.target.value.trim() === '' ? undefined : localWrite(item.rest.description, event.target.value, language))} />}
        </FieldRow>
      ) : null}
      {shows('allergens') ? (
        <FieldRow label={t('corvanto.catalog.field_allergens')}>
          {(id) => <ListText id={id} value={strings(item.rest.allergens)} onChange={(list) => setRest('allergens', list.length > 0 ? list : undefined)} />}
        </FieldRow>
      ) : null}
      {shows('minimumAge') ? <NumberRow label={t('corvanto.catalog.field_minimumAge')} text={item.numbers.minimumAge} onChange={(v) => setNumber('minimumAge', v)} /> : null}
      {shows('prepMinutes') ? <NumberRow label={t('corvanto.catalog.field_prepMinutes')} text={item.numbers.prepMinutes} onChange={(v) => setNumber('prepMinutes', v)} /> : null}
      {shows('sellingHours') ? (
        <fieldset className="settings-block catalog-editor__group" aria-label={t('corvanto.catalog.field_sellingHours')}>
          <legend>{t('corvanto.catalog.field_sellingHours')}</legend>
          {windows.length === 0 ? <p className="settings-row__hint">{t('corvanto.catalog_tab.always_sold')}</p> : null}
          {windows.map((w, index) => (
            <div key={index} className="settings-actions" role="group" aria-label={t('corvanto.catalog_tab.window', { n: index + 1 })}>
              <select aria-label={t('corvanto.catalog_tab.window_day')} className="settings-select" value={w.day} onChange={(event) =>
                setWindows(windows.map((x, i) => (i === index ? { ...x, day: Number(event.target.value) } : x)))}>
                {[0, 1, 2, 3, 4, 5, 6].map((d) => <option key={d} value={d}>{weekdayName(d, screenLanguage)}</option>)}
              </select>
              <input type="time" aria-label={t('corvanto.catalog_tab.window_open')} value={w.open} onChange={(event) => setWindows(windows.map((x, i) => (i === index ? { ...x, open: event.target.value } : x)))} />
              <input type="time" aria-label={t('corvanto.catalog_tab.window_close')} value={w.close} onChange={(event) => setWindows(windows.map((x, i) => (i === index ? { ...x, close: event.target.value } : x)))} />
              <button type="button" className="button-outline" onClick={() => setWindows(windows.filter((_, i) => i !== index))}>{t('corvanto.catalog_tab.remove_window')}</button>
            </div>
          ))}
          <div><button type="button" className="button-outline" onClick={() => setWindows([...windows, { day: 0, open: '11:00', close: '15:00' }])}>{t('corvanto.catalog_tab.add_window')}</button></div>
        </fieldset>
      ) : null}
      {shows('itemCode') ? (
        <FieldRow label={t('corvanto.catalog.field_itemCode')}>
          {(id) => <input id={id} type="text" value={typeof item.rest.itemCode === 'string' ? item.rest.itemCode : ''} onChange={(event) =>
            setRest('itemCode', event.target.value.trim() === '' ? undefined : event.target.value.trim())} />}
        </FieldRow>
      ) : null}
      {shows('barcodes') ? (
        <FieldRow label={t('corvanto.catalog.field_barcodes')} hint={t('corvanto.catalog_tab.barcodes_hint')}>
          {(id) => <ListText id={id} split={/[,\s]+/} value={barcodeTexts(item.rest.barcodes)} onChange={(list) => setRest('barcodes', list.length > 0 ? list : undefined)} />}
        </FieldRow>
      ) : null}
      {shows('soldBy') ? (
        <FieldRow label={t('corvanto.catalog.sold_by_label')}>
          {(id) => <Choice id={id} value={typeof item.rest.soldBy === 'string' ? item.rest.soldBy : ''} options={[
            { value: '', label: t('corvanto.catalog_tab.by_the_piece') },
            ...MEASURE_UNITS.map((unit) => ({ value: unit, label: t(`corvanto.inventory.measure_unit_${unit}`) })),
          ]} onChange={(unit) => setRest('soldBy', unit === '' ? undefined : unit)} />}
        </FieldRow>
      ) : null}
      {shows('priceBasis') ? <NumberRow label={t('corvanto.catalog.price_basis_label')} text={item.numbers.priceBasis} onChange={(v) => setNumber('priceBasis', v)} /> : null}
      {shows('costMinor') && props.showCost ? (
        <FieldRow label={t('corvanto.catalog.field_cost')}>
          {(id) => <input id={id} type="text" inputMode="decimal" value={item.costText} onChange={(event) => onChange({ ...item, costText: event.target.value })} />}
        </FieldRow>
      ) : null}
      {shows('netWeightGrams') ? <NumberRow label={t('corvanto.catalog.field_net_weight')} text={item.numbers.netWeightGrams} onChange={(v) => setNumber('netWeightGrams', v)} /> : null}
      {shows('grossWeightGrams') ? <NumberRow label={t('corvanto.catalog.field_gross_weight')} text={item.numbers.grossWeightGrams} onChange={(v) => setNumber('grossWeightGrams', v)} /> : null}
      {shows('volumeMl') ? <NumberRow label={t('corvanto.catalog.field_volume')} text={item.numbers.volumeMl} onChange={(v) => setNumber('volumeMl', v)} /> : null}

      <h3 className="catalog-editor__subtitle">{t('corvanto.catalog.section_extras')}</h3>
      {item.groups.map((group, index) => (
        <GroupEditor key={index} t={t} n={index + 1} group={group}
          onLabel={(label) => onChange(renameGroup(item, index, label))}
          onChange={(g) => setGroup(index, g)}
          onRemove={() => onChange({ ...item, groups: item.groups.filter((_, i) => i !== index) })} />
      ))}
      <div className="settings-actions">
        <button type="button" className="button-outline" onClick={() => onChange({ ...item, groups: [...item.groups, newGroup(item)] })}>{t('corvanto.catalog_tab.add_group')}</button>
      </div>
      <div className="settings-actions">
        <button type="button" className="button-outline" onClick={props.onRouting}>{t('corvanto.catalog_tab.edit_routing')}</button>
        <button type="button" className="button-outline button-danger" onClick={props.onRemove}>{t('corvanto.catalog_tab.remove_item', { noun: word })}</button>
      </div>
      {/* The stored id matters to links and imports, not to someone typing a dish: it sits at the end. */}
      <p className="settings-row__hint">{t('corvanto.catalog_tab.id_hint', { id: item.id })}</p>
      {picking ? <GalleryPicker onClose={() => setPicking(false)} onPick={(url) => {
        setPicking(false);
        setRest('imageUrl', url);
      }} /> : null}
    </section>
  );
}

function NumberRow({ label, text, onChange }: { label: string; text: string; onChange: (text: string) => void }) {
  return (
    <FieldRow label={label}>
      {(id) => <input id={id} type="text" inputMode="numeric" value={text} onChange={(event) => onChange(event.target.value)} />}
    </FieldRow>
  );
}

function GroupEditor({ t, n, group, onLabel, onChange, onRemove }: {
  t: T; n: number; group: GroupDraft; onLabel: (label: string) => void; onChange: (group: GroupDraft) => void; onRemove: () => void;
}) {
  const setOption = (index: number, change: Partial<GroupDraft['options'][number]>) =>
    onChange({ ...group, options: group.options.map((o, i) => (i === index ? { ...o, ...change } : o)) });
  return (
    <fieldset className="settings-block catalog-editor__group" role="group" aria-label={t('corvanto.catalog_tab.group', { n })}>
      <legend>{group.label.trim() || t('corvanto.catalog_tab.group', { n })}</legend>
      <FieldRow label={t('corvanto.catalog_tab.group_name')}>
        {(id) => <input id={id} type="text" value={group.label} onChange={(event) => onLabel(event.target.value)} />}
      </FieldRow>
      <FieldRow label={t('corvanto.catalog_tab.group_type')}>
        {(id) => <Choice<GroupDraft['type']> id={id} value={group.type} options={[
          { value: 'choose-one', label: t('corvanto.catalog_tab.choose_one') },
          { value: 'choose-any', label: t('corvanto.catalog_tab.choose_any') },
        ]} onChange={(type) => onChange({ ...group, type, defaults: type === 'choose-one' ? group.defaults.slice(0, 1) : group.defaults })} />}
      </FieldRow>
      <SwitchRow label={t('corvanto.catalog_tab.required')} checked={group.required} onChange={(required) => onChange({ ...group, required })} />
      {group.options.map((option, index) => (
        <div key={index} className="catalog-editor__option" role="group" aria-label={t('corvanto.catalog_tab.option', { n: index + 1 })}>
          <input type="text" aria-label={t('corvanto.catalog_tab.option_name')} placeholder={t('corvanto.catalog_tab.option_name')} value={option.label}
            onChange={(event) => onChange(renameOption(group, index, event.target.value))} />
          <input type="text" inputMode="decimal" aria-label={t('corvanto.catalog_tab.option_price')} placeholder={t('corvanto.catalog_tab.option_price')} value={option.deltaText}
            onChange={(event) => setOption(index, { deltaText: event.target.value })} />
          <label className="settings-switch">
            <input type="checkbox" checked={group.defaults.includes(option.slug)} onChange={(event) => {
              const others = group.defaults.filter((d) => d !== option.slug);
              onChange({ ...group, defaults: event.target.checked ? (group.type === 'choose-one' ? [option.slug] : [...others, option.slug]) : others });
            }} />
            <span>{t('corvanto.catalog_tab.option_default')}</span>
          </label>
          <button type="button" className="button-outline" onClick={() => onChange({
            ...group, options: group.options.filter((_, i) => i !== index), defaults: group.defaults.filter((d) => d !== option.slug),
          })}>{t('corvanto.catalog_tab.remove_option')}</button>
        </div>
      ))}
      <div className="settings-actions">
        <button type="button" className="button-outline" onClick={() => onChange({ ...group, options: [...group.options, newOption(group)] })}>{t('corvanto.catalog_tab.add_option')}</button>
        <button type="button" className="button-outline" onClick={onRemove}>{t('corvanto.catalog_tab.remove_group')}</button>
      </div>
    </fieldset>
  );
}

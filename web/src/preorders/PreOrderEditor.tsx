// Taking or changing a pre-order: who, when, what (stored lines keep their prices unless changed;
// new and changed lines are priced as a take-away now), its note and, without money deposits, the
// deposit recorded by hand.
import { useEffect, useMemo, useState } from 'react';

import { shownPreOrderNumber } from '../documents/slips';
import { venueFormats } from '../format/dates';
import { formatMoney, moneyInputText, parseMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { CustomerView, ItemModifier, PreOrderView, SettingsRead } from '../generated/records';
import { useT } from '../i18n/react';
import { brandItems, brandsOf, localised, readCatalog, type BrandInfo, type CatalogBrand, type CatalogItem } from '../order/catalog/catalog';
import { readFrameSettings } from '../order/frame-settings';
import { readSettingOrNull, readSettings } from '../platform/client';
import type { Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';
import { useBusyRunner } from '../ui/busy';
import { CustomerChoice, findCustomers } from '../ui/CustomerChoice';
import { AddDialog, type Picked } from './AddDialog';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { pricedLine, withQty, type MenuPrice } from './pricing';
import { editorLine, lineTotal, pickupInstant, savePayload, zonedParts, type EditorLine } from './rules';

const P = 'corvanto.preorders.';

type Menu = { brands: CatalogBrand[]; names: BrandInfo[]; docs: SettingsRead; currency: string | null; daypart: string | null; customersOn: boolean };

/** The menu of the first brand and the list a take-away taken now is priced with; an unreadable menu is none. */
async function readMenu(): Promise<Menu> {
  const zone = venueFormats().timeZone;
  const [frame, docs, currency, customers, names] = await Promise.all([
    readFrameSettings(), readSettings(['pricing.bindings', 'catalog.priceLists', 'dayparts']).catch((): SettingsRead => ({})), readSettingOrNull('venue.currency'),
    readSettingOrNull('customers.enabled'), readSettingOrNull('brands').then(brandsOf),
  ]);
  const text = await commands.getCatalog({ brand: frame.brand }).then((r) => (r.status === 'ok' ? r.data : null), () => null);
  let brands: CatalogBrand[] = [];
  try {
    brands = text ? readCatalog(text) : [];
  } catch {
    brands = [];
  }
  return { brands, names, docs, currency, daypart: daypartAt(docs.dayparts ?? [], zonedParts(new Date(), zone).time), customersOn: customers === true };
}

function menuPrices(brands: readonly CatalogBrand[]): (brand: string, itemId: string) => MenuPrice | null {
  const items = new Map<string, CatalogItem>();
  for (const brand of brands) for (const item of brandItems(brand)) items.set(`${brand.brand}/${item.id}`, item);
  return (brand, itemId) => {
    const item = items.get(`${brand}/${itemId}`);
    if (!item) return null;
    const deltas = new Map<string, number>();
    for (const group of item.modifications) for (const option of group.options) deltas.set(`${group.slug}/${option.slug}`, option.priceDeltaMinor);
    return { priceMinor: item.priceMinor, deltas };
  };
}

const sameModifiers = (a: readonly ItemModifier[], b: readonly ItemModifier[]) =>
  a.length === b.length && a.every((m, i) => m.groupId === b[i]!.groupId && m.modifierId === b[i]!.modifierId && (m.kind ?? 'add') === (b[i]!.kind ?? 'add'));

export function PreOrderEditor({ pre, money, submit, onSaved, onClose }: {
  pre: PreOrderView | null; money: boolean; submit: Submit; onSaved: (created: string | null) => Promise<void>; onClose: () => void;
}) {
  const { t, language } = useT();
  const zone = venueFormats().timeZone;
  const [name, setName] = useState(pre?.fields.customerName ?? '');
  const [phone, setPhone] = useState(pre?.fields.customerPhone ?? '');
  const [day, setDay] = useState(() => zonedParts(pre ? new Date(pre.fields.pickupAt) : new Date(), zone).date);
  const [time, setTime] = useState(() => (pre ? zonedParts(new Date(pre.fields.pickupAt), zone).time : ''));
  const [timeLeft, setTimeLeft] = useState(false);
  const [note, setNote] = useState(pre?.fields.note ?? '');
  const [recorded, setRecorded] = useState(pre?.fields.depositNoteMinor ? moneyInputText(pre.fields.depositNoteMinor) : '');
  const [recordedNote, setRecordedNote] = useState(pre?.fields.depositNote ?? '');
  const [lines, setLines] = useState<EditorLine[]>(() => (pre?.lines ?? []).map((line, i) => editorLine(line, `s${i}`)));
  const [menu, setMenu] = useState<Menu | null>(null);
  const [adding, setAdding] = useState(false);
  const { busy, run } = useBusyRunner();
  const [chosen, setChosen] = useState<CustomerView | null>(null);
  const [customerId, setCustomerId] = useState(pre?.fields.customerId ?? '');
  useEffect(() => void readMenu().then(setMenu, () => setMenu({ brands: [], names: [], docs: {}, currency: null, daypart: null, customersOn: false })), []);
  // A stored customer is looked up again, for the choice to show it and for its kind and group.
  useEffect(() => {
    const id = pre?.fields.customerId;
    if (!id) return;
    void findCustomers(pre.fields.customerName ?? '').then((found) => {
      const match = found.find((c) => c.customerId === id);
      if (match) setChosen(match);
    }, () => undefined);
  }, [pre?.fields.customerId, pre?.fields.customerName]);

  // The chosen customer's kind and group take part in choosing the list.
  const list = menu
    ? preOrderList(menu.docs['pricing.bindings'] ?? null, menu.docs['catalog.priceLists'] ?? null, menu.currency, {
      daypart: menu.daypart, customerKind: chosen?.fields.kind ?? null, customerGroup: chosen?.fields.groupId ?? null,
    })
    : null;
  const prices = useMemo(() => menuPrices(menu?.brands ?? []), [menu]);
  const shown = lines.map((line) => pricedLine(line, prices, list));
  const choose = (customer: CustomerView | null) => {
    setChosen(customer);
    setCustomerId(customer?.customerId ?? '');
    if (!customer) return;
    setName((now) => (now.trim() === '' ? customer.fields.displayName : now));
    setPhone((now) => (now.trim() === '' ? customer.fields.phone ?? '' : now));
  };
  const stamped = customerId !== '';
  const total = shown.reduce((sum, line) => sum + lineTotal(line), 0);
  const held = pre?.heldMinor ?? 0;
  const recordedMinor = recorded.trim() === '' ? null : parseMoney(recorded) ?? -1;
  const validTime = /^([01]\d|2[0-3]):[0-5]\d$/.test(time);
  const savable = (name.trim() !== '' || stamped) && day !== '' && validTime && shown.length > 0 && total >= held && (money || recordedMinor === null || recordedMinor > 0) && busy === null;

  const pick = ({ brand, item, modifiers, note: lineNote }: Picked) => {
    const trimmed = lineNote.trim();
    setLines((now) => {
      const same = now.findIndex((l) => l.stamped === null && l.brand === brand && l.catalogItemId === item.id && l.note.trim() === trimmed && sameModifiers(l.modifiers, modifiers));
      if (same >= 0) return now.map((l, i) => (i === same ? { ...l, qty: l.qty + 1 } : l));
      return [...now, { key: `n${Date.now()}-${now.length}`, brand, catalogItemId: item.id, name: localised(item.name, language), qty: 1, unitPriceMinor: item.priceMinor, modifiers, note: trimmed, stamped: null, edited: true }];
    });
    setAdding(false);
  };
  const step = (key: string, by: number) =>
    setLines((now) => now.flatMap((l) => (l.key !== key ? [l] : l.qty + by <= 0 ? [] : [l.stamped ? withQty(l, l.qty + by) : { ...l, qty: l.qty + by }])));
  const setLineNote = (key: string, text: string) => setLines((now) => now.map((l) => (l.key === key ? { ...l, note: text } : l)));

  const save = () =>
    run('save', async () => {
      const pickupAt = pickupInstant(day, time, zone);
      if (!pickupAt) {
        showToast({ tone: 'error', title: t(`${P}pickup_invalid`), detail: null });
        return;
      }
      const payload = savePayload({ customerId: customerId || null, customerName: name, customerPhone: phone, pickupAt, note, recordedMinor: recordedMinor && recordedMinor > 0 ? recordedMinor : null, recordedNote }, shown, money);
      const outcome = pre
        ? await submit('pre_order.update', { preOrderId: pre.preOrderId, ...payload }, t(`${P}edit_title`))
        : await submit('pre_order.create', payload, t(`${P}new_title`));
      if (!outcome) return;
      const first = outcome.events[0];
      const created = !pre && first && first.type === 'pre_order.created' ? first.payload.preOrderId : null;
      await onSaved(created);
    });

  return (
    <TillDialog
      title={pre ? `${t(`${P}edit_title`)} — ${shownPreOrderNumber(pre.number)}` : t(`${P}new_title`)}
      onClose={onClose}
      wide
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
          <button type="button" className="till-button till-button--primary" disabled={!savable} onClick={() => void save()}>{busy ? t('common.saving') : t('common.save')}</button>
        </>
      }
    >
      <div className="pre-form">
        {menu?.customersOn ? (
          <CustomerChoice className="pre-customer" chosenId={customerId} chosen={chosen} disabled={busy !== null} onChoose={choose}
            texts={{ label: t(`${P}customer_label`), search: t(`${P}customer_search`), none: t(`${P}customer_none`), noMatch: t(`${P}customer_no_match`) }} />
        ) : null}
        <label className="pre-field"><span>{t(`${P}name_label`)}</span><input type="text" value={name} disabled={stamped} onChange={(e) => setName(e.target.value)} /></label>
        <label className="pre-field"><span>{t(`${P}phone_label`)}</span><input type="tel" value={phone} disabled={stamped} onChange={(e) => setPhone(e.target.value)} /></label>
        {stamped ? <p className="pre-note">{t(`${P}customer_stamped`)}</p> : null}
        <div className="pre-bar">
          <label className="pre-field"><span>{t(`${P}pickup_date_label`)}</span><input type="date" value={day} onChange={(e) => setDay(e.target.value)} /></label>
          <label className="pre-field">
            <span>{t(`${P}pickup_time_label`)}</span>
            <input type="text" inputMode="numeric" placeholder="HH:MM" maxLength={5} value={time} aria-invalid={timeLeft && time !== '' && !validTime} onBlur={() => setTimeLeft(true)} onChange={(e) => setTime(e.target.value)} />
          </label>
        </div>
        <fieldset className="pre-lines">
          <legend>{t(`${P}lines_label`)}</legend>
          {shown.length === 0 ? <p className="pre-note">{t(`${P}lines_empty`)}</p> : null}
          {shown.map((line) => (
            <div key={line.key} className="pre-line">
              <span className="pre-line__name">{line.name}{line.modifiers.length ? ` (${line.modifiers.map((m) => m.name).join(', ')})` : ''}</span>
              {line.stamped && line.edited ? <span className="pre-note">{t(`${P}line_repriced`)}</span> : null}
              <input type="text" aria-label={t(`${P}line_note_label`, { name: line.name })} placeholder={t(`${P}line_note_placeholder`)} value={line.note} onChange={(e) => setLineNote(line.key, e.target.value)} />
              <button type="button" className="till-button till-button--outline" aria-label={t(`${P}qty_less`, { name: line.name })} onClick={() => step(line.key, -1)}>−</button>
              <span className="pre-line__qty">{line.qty}</span>
              <button type="button" className="till-button till-button--outline" aria-label={t(`${P}qty_more`, { name: line.name })} onClick={() => step(line.key, 1)}>+</button>
              <span className="pre-line__total">{formatMoney(lineTotal(line))}</span>
            </div>
          ))}
          <button type="button" className="till-button" disabled={!menu || menu.brands.length === 0} onClick={() => setAdding(true)}>{t(`${P}add_line`)}</button>
        </fieldset>
        <p className="pre-collect__sum">{t(`${P}total`)} {formatMoney(total)}</p>
        {total < held ? <p className="pre-warn" role="status">{t(`${P}total_below_held`, { amount: formatMoney(held) })}</p> : null}
        <label className="pre-field"><span>{t(`${P}note_label`)}</span><textarea rows={2} value={note} onChange={(e) => setNote(e.target.value)} /></label>
        <p className="pre-note">{t(`${P}note_hint`)}</p>
        {!money ? (
          <>
            <label className="pre-field"><span>{t(`${P}recorded_amount_label`)}</span><input type="text" inputMode="decimal" value={recorded} onChange={(e) => setRecorded(e.target.value)} /></label>
            <label className="pre-field"><span>{t(`${P}recorded_note_label`)}</span><input type="text" placeholder={t(`${P}recorded_note_placeholder`)} value={recordedNote} onChange={(e) => setRecordedNote(e.target.value)} /></label>
            <p className="pre-note">{t(`${P}recorded_caption`)}</p>
          </>
        ) : null}
      </div>
      {adding && menu ? <AddDialog brands={menu.brands} names={menu.names} list={list} onPick={pick} onClose={() => setAdding(false)} /> : null}
    </TillDialog>
  );
}

// What arrived against an issued order: the lines still outstanding, each chosen with the quantity
// that came (no more than is outstanding), its lot and expiry where the venue asks for them.
import { useState } from 'react';

import type { PurchaseLine, PurchaseOrder } from '../generated/records';
import { useT } from '../i18n/react';
import { formatQty } from '../inventory';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { isCalendarDate } from './book';
import { LineDialog } from './LineDialog';
import { deliveryLines, type DeliveryChoice } from './rules';
import { DateField } from '../ui/DateField';
import { dateEntryFormat } from '../format/dates';

const R = 'corvanto.purchasing.delivery.';

export function DeliveryDialog({ order, left, fields, seesCosts, submit, onClose }: {
  order: PurchaseOrder;
  left: ReadonlyMap<string, number>;
  fields: readonly string[];
  seesCosts: boolean;
  submit: Submit;
  onClose: () => void;
}) {
  const { t } = useT();
  const open = order.lines.filter((l) => (left.get(l.id) ?? 0) > 0);
  const [chosen, setChosen] = useState<DeliveryChoice[]>([]);
  const [picking, setPicking] = useState<PurchaseLine | null>(null);
  const [reference, setReference] = useState('');
  const [busy, setBusy] = useState(false);
  const sent = deliveryLines(chosen, fields);
  const choiceOf = (id: string) => chosen.find((c) => c.line.id === id);
  const change = (id: string, more: Partial<DeliveryChoice>) => setChosen((list) => list.map((c) => (c.line.id === id ? { ...c, ...more } : c)));
  const book = async () => {
    if (typeof sent === 'string') return;
    setBusy(true);
    const ref = reference.trim();
    const done = await submit('purchasing.receive', { purchaseOrderId: order.id, expectedRevision: order.revision, reference: ref === '' ? null : ref, lines: sent }, t(`${R}book`));
    setBusy(false);
    if (done) onClose();
  };
  const name = order.reference.trim() || order.supplier.name;
  return (
    <TillDialog title={t(`${R}title`, { name })} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={typeof sent === 'string' || busy} onClick={() => void book()}>{t(`${R}book`)}</button>
      </>
    }>
      <label className="stock-field">
        <span>{t(`${R}reference`)}</span>
        <input type="text" autoComplete="off" value={reference} onChange={(e) => setReference(e.target.value)} />
      </label>
      <h3>{t(`${R}choose`)}</h3>
      <ul className="stock-lines">
        {open.map((l) => {
          const outstanding = left.get(l.id) ?? 0;
          const choice = choiceOf(l.id);
          return (
            <li key={l.id} className="stock-line" aria-label={l.name}>
              <span className="stock-line__name">{l.name}</span>
              <span>{t(`${R}outstanding`, { qty: formatQty(outstanding, l.measure, t) })}</span>
              <button type="button" className={choice ? 'till-button till-button--primary' : 'till-button'} aria-pressed={choice !== undefined} onClick={() => setPicking(l)}>
                {choice ? formatQty(choice.entered.qtyMilli, l.measure, t) : l.name}
              </button>
              {choice ? <button type="button" className="till-button" aria-label={t('common.remove')} onClick={() => setChosen((list) => list.filter((c) => c.line.id !== l.id))}>×</button> : null}
              {choice && fields.includes('lot') ? (
                <label className="stock-field"><span>{t(`${R}lot`)}</span><input type="text" autoComplete="off" value={choice.lot} onChange={(e) => change(l.id, { lot: e.target.value })} /></label>
              ) : null}
              {choice && fields.includes('expiry') ? (
                <label className="stock-field"><span>{t(`${R}expiry`, { format: dateEntryFormat() })}</span><DateField optional rawWhenInvalid value={choice.expiry} onChange={(day) => change(l.id, { expiry: day })} /></label>
              ) : null}
              {choice && choice.entered.qtyMilli > outstanding ? <p role="alert" className="stock-warning">{t(`${R}too_much`)}</p> : null}
              {choice && fields.includes('expiry') && choice.expiry.trim() !== '' && !isCalendarDate(choice.expiry.trim()) ? <p role="alert" className="stock-warning">{t(`${R}bad_expiry`, { format: dateEntryFormat() })}</p> : null}
            </li>
          );
        })}
      </ul>
      {picking ? (
        <LineDialog name={picking.name} measure={picking.measure} currency={order.currency} withCost={seesCosts} withSku={false}
          start={choiceOf(picking.id)?.entered ? { ...choiceOf(picking.id)!.entered, supplierSku: null }
            : { qtyMilli: left.get(picking.id) ?? 0, packMilli: picking.packMilli, unitCostMinor: null, packCostMinor: null, supplierSku: null }}
          onDone={(value) => {
            const entered = { qtyMilli: value.qtyMilli, packMilli: value.packMilli, unitCostMinor: value.unitCostMinor, packCostMinor: value.packCostMinor };
            const prior = choiceOf(picking.id);
            if (prior) change(picking.id, { entered });
            else setChosen((list) => [...list, { line: picking, outstandingMilli: left.get(picking.id) ?? 0, entered, lot: '', expiry: '' }]);
            setPicking(null);
          }}
          onClose={() => setPicking(null)} />
      ) : null}
    </TillDialog>
  );
}

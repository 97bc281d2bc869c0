// Packing a store listing's order on its card: opening the view claims the order, another
// device's claim can be taken over, and every change sends the whole picture; a weighed line takes
// its packed amount from the scale when the venue weighs here.
import { useEffect, useState } from 'react';

import { formatMoney } from '../format/money';
import type { ExternalItem, ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { measureSymbol } from '../inventory';
import { formatMeasure } from '../order/catalog/pricing';
import { MeasureDialog } from '../order/measure/MeasureDialog';
import { readSettings } from '../platform/client';
import type { CardContext } from './OrderCard';
import { bagTotals, claimOf, pickUpdate, pictureOf, weighedAmounts, withCount, withReplacement, withUnavailable, type Picture } from './picking';
import { ReplaceDialog } from './ReplaceDialog';
import { sendAsStaff } from './send';

/** Who packs the order on another device, by name; null when nobody does or this device does. */
export function packingHolder(row: ExternalOrderView, deviceId: string | null, context: Pick<CardContext, 'staffName' | 'deviceName'>) {
  const claim = claimOf(row.picking, deviceId);
  return claim.kind === 'other' ? { who: context.staffName(claim.staffId), device: context.deviceName(claim.deviceId) } : null;
}

async function scalePath(): Promise<string | null> {
  const read = await readSettings(['scale.enabled', 'scale.device']).catch(() => null);
  const device = read?.['scale.device'];
  return read?.['scale.enabled'] === true && device ? device : null;
}

export function PackingSection({ row, context }: { row: ExternalOrderView; context: CardContext }) {
  const { t } = useT();
  const { deviceId } = context;
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  // The last picture sent stands until the next read of the row, so quick taps build on each other.
  const [sent, setSent] = useState<Picture | null>(null);
  const [weighing, setWeighing] = useState<ExternalItem | null>(null);
  const [replacing, setReplacing] = useState<ExternalItem | null>(null);
  const [scale, setScale] = useState<string | null>(null);
  useEffect(() => setSent(null), [row.picking]);
  useEffect(() => void scalePath().then(setScale), []);
  const picture = sent ?? pictureOf(row.picking);
  const holder = packingHolder(row, deviceId, context);
  const claim = claimOf(row.picking, deviceId);

  const run = async (task: () => Promise<string | null>) => {
    setWorking(true);
    setError(null);
    try {
      const failed = await task();
      if (failed) setError(failed);
      return failed === null;
    } finally {
      setWorking(false);
      context.reload();
    }
  };
  const claimIt = (takeover: boolean) => run(() => sendAsStaff(deviceId, crypto.randomUUID(), 'external_order.pick_claim',
    { externalOrderId: row.id, ...(takeover ? { takeover: true } : {}) }, t)).then((ok) => ok && setOpen(true));
  const openView = () => (claim.kind === 'free' ? claimIt(false) : claim.kind === 'mine' ? setOpen(true) : undefined);
  const closeView = () => {
    setOpen(false);
    if (claimOf(row.picking, deviceId).kind === 'mine') void run(() => sendAsStaff(deviceId, crypto.randomUUID(), 'external_order.pick_release', { externalOrderId: row.id }, t));
  };
  const change = (next: Picture) => {
    setSent(next);
    void run(async () => {
      const failed = await sendAsStaff(deviceId, crypto.randomUUID(), 'external_order.pick_update', pickUpdate(row.id, next), t);
      return failed === null ? null : failed || t('corvanto.delivery_page.pick_failed');
    });
  };

  const { bag, was } = bagTotals(row.items, picture);
  const bagText = bag === was ? t('corvanto.delivery_page.bag', { bag: formatMoney(bag) })
    : t('corvanto.delivery_page.bag_was', { bag: formatMoney(bag), was: formatMoney(was) });
  return (
    <div className="delivery-packing">
      {holder ? (
        <>
          <span className="delivery-card__info">{t('corvanto.delivery_page.being_picked', holder)}</span>
          <div className="delivery-card__actions">
            <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void claimIt(true)}>{t('corvanto.delivery_page.take_over')}</button>
          </div>
        </>
      ) : null}
      {!holder && !open ? (
        <div className="delivery-card__actions">
          <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void openView()}>{t('corvanto.delivery_page.pack')}</button>
        </div>
      ) : null}
      {open && !holder ? (
        <ul className="delivery-packing__lines">
          {row.items.map((line) => {
            const count = picture.packed.find((c) => c.externalId === line.externalId);
            const gone = picture.unavailable.includes(line.externalId);
            const weighed = weighedAmounts(line, picture);
            const amount = (milli: number) => `${formatMeasure(milli)} ${measureSymbol(weighed?.unit, t)}`.trim();
            return (
              <li key={line.externalId} className="delivery-packing__line" role="group" aria-label={line.name}>
                <span>{line.name}</span>
                {weighed ? (
                  <span>{weighed.packed === null ? t('corvanto.delivery_page.weighed_not_yet', { ordered: amount(weighed.ordered) })
                    : t('corvanto.delivery_page.weighed_amounts', { ordered: amount(weighed.ordered), packed: amount(weighed.packed) })}</span>
                ) : (
                  <span>{t('corvanto.delivery_page.packed_count', { packed: count?.count ?? 0, ordered: line.qty })}</span>
                )}
                <div className="delivery-card__actions">
                  {line.measure ? (
                    <button type="button" className="till-button till-button--outline" disabled={gone} onClick={() => setWeighing(line)}>{t('corvanto.delivery_page.weigh')}</button>
                  ) : (
                    <>
                      <button type="button" className="till-button till-button--outline" aria-label="−1" disabled={gone}
                        onClick={() => change(withCount(picture, line, (count?.count ?? 0) - 1))}>−</button>
                      <button type="button" className="till-button till-button--outline" aria-label="+1" disabled={gone}
                        onClick={() => change(withCount(picture, line, (count?.count ?? 0) + 1))}>+</button>
                    </>
                  )}
                  <button type="button" className="till-button till-button--outline" aria-pressed={gone}
                    onClick={() => change(withUnavailable(picture, line.externalId, !gone))}>{t('corvanto.delivery_page.unavailable')}</button>
                  {gone && row.brand ? (
                    <button type="button" className="till-button till-button--outline" onClick={() => setReplacing(line)}>{t('corvanto.delivery_page.replace')}</button>
                  ) : null}
                </div>
                {gone ? picture.replacements.filter((r) => r.forExternalId === line.externalId).map((r) => (
                  <span key={r.sku} className="delivery-card__info">↳ {r.qty}× {r.name}</span>
                )) : null}
              </li>
            );
          })}
          <li className="delivery-card__actions">
            <button type="button" className="till-button" onClick={closeView}>{t('common.done')}</button>
          </li>
        </ul>
      ) : null}
      <strong className="delivery-packing__bag">{bagText}</strong>
      {error ? <span className="delivery-card__error" role="alert">{error}</span> : null}
      {replacing && row.brand ? (
        <ReplaceDialog line={replacing} brand={row.brand} onClose={() => setReplacing(null)} onChoose={(item, qty) => {
          change(withReplacement(picture, replacing, item, qty));
          setReplacing(null);
        }} />
      ) : null}
      {weighing?.measure ? (
        <MeasureDialog item={{ name: weighing.name, soldBy: weighing.measure.unit, priceBasis: 1, priceMinor: null }} mode="update"
          scalePath={scale} initialMilli={weighing.measure.quantityMilli} onClose={() => setWeighing(null)}
          onConfirm={(qtyMilli) => change(withCount(picture, weighing, weighing.qty, qtyMilli))} />
      ) : null}
    </div>
  );
}

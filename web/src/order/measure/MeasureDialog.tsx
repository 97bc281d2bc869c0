// How much of an item sold by measure: typed, or read from the scale while staff have not typed.
import { useEffect, useState } from 'react';

import { decimalSeparatorChar, formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { localised, type CatalogItem } from '../catalog/catalog';
import { formatMeasure, measuredTotal, parseMeasure } from '../catalog/pricing';
import { TillDialog } from '../../ui/Dialog';
import { NumericKeypad } from '../../ui/NumericKeypad';
import '../../ui/entry.css';
import { carriesWeight, convertReading, isStale } from './scale';
import { useScaleReading } from './useScaleReading';

const TICK_MS = 250;

/** What the dialog needs of an item: a catalog item priced for the order, or a line whose price the
 * screen does not know (the kitchen's), which shows no price and no total. */
export type MeasuredItem = Pick<CatalogItem, 'name' | 'soldBy' | 'priceBasis'> & { priceMinor: number | null };

export function MeasureDialog({ item, mode, scalePath, initialMilli, onConfirm, onClose }: {
  /** With `soldBy` set. */
  item: MeasuredItem;
  mode: 'add' | 'update';
  /** The amount the line has now, shown until staff type or the scale reads. */
  initialMilli?: number;
  /** The scale's device path when the venue weighs here. */
  scalePath: string | null;
  onConfirm: (qtyMilli: number) => Promise<void> | void;
  onClose: () => void;
}) {
  const { t, language } = useT();
  const [typed, setTyped] = useState(() =>
    initialMilli !== undefined && initialMilli > 0 ? formatMeasure(initialMilli).replace('.', decimalSeparatorChar()) : '');
  const [hasTyped, setHasTyped] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const scale = useScaleReading(scalePath);
  useEffect(() => {
    if (!scalePath) return;
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [scalePath]);

  const soldBy = item.soldBy ?? '';
  const symbol = t(`corvanto.inventory.measure_sym_${soldBy}`);
  const unitName = t(`corvanto.inventory.measure_unit_${soldBy}`);
  const reading = scale.reading;
  const fresh = reading !== null && !isStale(reading.arrivedAt, now);
  const converted = reading && carriesWeight(reading.status) ? convertReading(reading.unit, reading.valueMilli, soldBy) : null;
  const usable = fresh && reading?.status === 'stable' && converted !== null && converted > 0;
  const amount = hasTyped ? parseMeasure(typed, decimalSeparatorChar()) : usable ? converted : parseMeasure(typed, decimalSeparatorChar());
  const shownAmount = hasTyped || !usable ? typed : formatMeasure(converted!);
  const withUnit = (milli: number) => `${formatMeasure(milli)} ${symbol}`;

  let scaleLine: string | null = null;
  if (scalePath) {
    if (scale.error !== null) scaleLine = t('corvanto.scale.prompt_error');
    else if (!reading) scaleLine = t('corvanto.scale.waiting');
    else if (!fresh) scaleLine = t('corvanto.scale.quiet');
    else if (carriesWeight(reading.status) && converted === null) scaleLine = t('corvanto.scale.wrong_unit', { unit: reading.unit, soldBy: unitName });
    else if (converted !== null) scaleLine = `${t('corvanto.scale.reading', { amount: withUnit(converted) })} · ${t(`corvanto.scale.status.${reading.status}`)}`;
    else scaleLine = t('corvanto.scale.status_only', { status: t(`corvanto.scale.status.${reading.status}`) });
  }

  const confirm = async () => {
    if (amount === null || amount <= 0) return;
    setConfirming(true);
    try {
      await onConfirm(amount);
      onClose();
    } finally {
      setConfirming(false);
    }
  };
  const per = `${item.priceBasis > 1 ? `${item.priceBasis} ` : ''}${symbol}`;
  return (
    <TillDialog
      title={t('corvanto.order.measure_prompt_title')}
      onClose={onClose}
      cancel="till"
      footer={
        <button type="button" className="till-button till-button--primary" disabled={confirming || amount === null || amount <= 0} onClick={() => void confirm()}>
          {t(mode === 'add' ? 'corvanto.order.measure_add' : 'corvanto.order.measure_set', { amount: amount !== null && amount > 0 ? withUnit(amount) : '' })}
        </button>
      }
    >
      <p><strong>{localised(item.name, language)}</strong></p>
      <p className="entry-muted">{t('corvanto.order.measure_prompt_hint', { unit: unitName })}</p>
      {item.priceMinor !== null ? (
        <p className="entry-muted">{t('corvanto.order.measure_prompt_price', { price: formatMoney(item.priceMinor), unit: per })}</p>
      ) : null}
      <p className="entry-measure__amount">
        <output aria-label={t('corvanto.order.measure_amount')}>{shownAmount || '0'}</output> {symbol}
      </p>
      <NumericKeypad
        value={typed}
        onChange={(value) => {
          setTyped(value);
          setHasTyped(true);
        }}
        decimals
        maxDecimals={3}
        separator={decimalSeparatorChar()}
        hideActions
        onDone={() => void confirm()}
        doneDisabled={confirming || amount === null || amount <= 0}
      />
      {scaleLine !== null ? (
        <p role="status" className="entry-muted">
          {scaleLine}
          {hasTyped && usable ? (
            <>
              {' '}
              <button type="button" className="till-button till-button--outline" onClick={() => { setTyped(''); setHasTyped(false); }}>
                {t('corvanto.scale.use', { amount: withUnit(converted!) })}
              </button>
            </>
          ) : null}
        </p>
      ) : null}
      {item.priceMinor !== null ? (
        <p className="entry-total">
          {amount !== null && amount > 0 ? t('corvanto.order.measure_prompt_total', { amount: formatMoney(measuredTotal(amount, item.priceMinor, item.priceBasis)) }) : '—'}
        </p>
      ) : null}
    </TillDialog>
  );
}

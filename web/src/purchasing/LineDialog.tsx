// One order line's quantity, cost and the supplier's item code: counted in packs of the unit's
// size or in units, the cost per pack or per unit as it is counted.
import { useState } from 'react';

import { digitsOfCurrency, formatMoneyIn, moneyInputText, parseMoney } from '../format/money';
import type { PurchaseLine } from '../generated/records';
import { useT } from '../i18n/react';
import { formatQty, qtyDigits } from '../inventory';
import { TillDialog } from '../ui/Dialog';
import { lineTotal } from './book';
import { figureText } from './document';
import { enteredLine, entryOf, type Counting, type LineEntry } from './rules';

const L = 'corvanto.purchasing.line.';

export type LineValue = Pick<PurchaseLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor' | 'supplierSku'>;

export function LineDialog({ name, measure, start, currency, withCost, withSku, onDone, onClose }: {
  name: string;
  measure: string | null;
  start: LineValue;
  currency: string;
  withCost: boolean;
  withSku: boolean;
  onDone: (line: LineValue) => void;
  onClose: () => void;
}) {
  const { t } = useT();
  const digits = digitsOfCurrency(currency);
  const [entry, setEntry] = useState<LineEntry>(() => entryOf(start, (m) => qtyDigits(m), (c) => moneyInputText(c, digits)));
  const pack = start.packMilli !== null && start.packMilli > 0 ? start.packMilli : null;
  const result = enteredLine(withSku ? entry : { ...entry, skuText: start.supplierSku ?? '' }, start.packMilli, start, withCost, (text) => parseMoney(text, digits));
  const problem = typeof result === 'string' ? result : null;
  const count = (counting: Counting) => {
    // The quantity carries over as far as it reads in the other count.
    const now = typeof result === 'string' ? null : result.qtyMilli;
    const qtyText = now === null || pack === null ? entry.qtyText : counting === 'packs' ? (now % pack === 0 ? String(now / pack) : '') : qtyDigits(now);
    setEntry({ ...entry, counting, qtyText, costText: counting === entry.counting ? entry.costText : '' });
  };
  const inPacks = pack !== null && entry.counting === 'packs';
  return (
    <TillDialog title={t(`${L}title`, { name })} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={problem !== null} onClick={() => typeof result !== 'string' && onDone(result)}>{t(`${L}done`)}</button>
      </>
    }>
      {pack !== null ? (
        <div className="stock-cuts" role="group">
          {(['packs', 'units'] as const).map((c) => (
            <button key={c} type="button" className={entry.counting === c ? 'till-button till-button--primary' : 'till-button'} aria-pressed={entry.counting === c} onClick={() => count(c)}>
              {c === 'packs' ? t(`${L}count_packs`, { size: formatQty(pack, measure, t) }) : t(`${L}count_units`)}
            </button>
          ))}
        </div>
      ) : null}
      <label className="stock-field">
        <span>{inPacks ? t(`${L}quantity_packs`) : t(`${L}quantity`)}</span>
        <input type="text" inputMode="decimal" autoComplete="off" value={entry.qtyText} onChange={(e) => setEntry({ ...entry, qtyText: e.target.value })} />
      </label>
      {withCost ? (
        <label className="stock-field">
          <span>{inPacks ? t(`${L}cost_pack`) : t(`${L}cost_unit`)}</span>
          <input type="text" inputMode="decimal" autoComplete="off" value={entry.costText} onChange={(e) => setEntry({ ...entry, costText: e.target.value })} />
        </label>
      ) : null}
      {withSku ? (
        <label className="stock-field">
          <span>{t(`${L}sku`)}</span>
          <input type="text" autoComplete="off" value={entry.skuText} onChange={(e) => setEntry({ ...entry, skuText: e.target.value })} />
        </label>
      ) : null}
      {problem === 'quantity' ? <p role="alert" className="stock-warning">{t(`${L}bad_quantity`)}</p> : null}
      {problem === 'cost' ? <p role="alert" className="stock-warning">{t(`${L}bad_cost`)}</p> : null}
      {problem === 'whole_packs' || problem === 'too_large' ? <p role="alert" className="stock-warning">{t(`corvanto.purchasing.figure_${problem}`)}</p> : null}
      {withCost && typeof result !== 'string' ? (
        <p>{t(`${L}line_total`, { total: figureText(lineTotal(result), currency, { t, seesCosts: true, money: formatMoneyIn }) })}</p>
      ) : null}
    </TillDialog>
  );
}

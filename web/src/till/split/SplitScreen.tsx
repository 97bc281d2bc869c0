// Divides one open order's bill among guests: evenly (the master's preview), by typed amounts or
// by item. Each part becomes a child order; the till submits them together.
import { useEffect, useRef, useState } from 'react';

import { formatMoney, moneyInputOptions, moneyInputText, parseMoney, sanitiseMoneyInput } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { NumericKeypad } from '../../ui/NumericKeypad';
import { amountSplitReady, claimOf, clampWays, itemParts, liveLines, startingWays, unitsLeft, withWays, MAX_WAYS, MIN_WAYS, type Assignment } from './rules';
import '../../ui/adjust.css';

export type SplitPart = { amountMinor?: number; covers?: 1; lines: { orderItemId: string; qty: number }[] };

type Tab = 'even' | 'amount' | 'item';

function WaysStepper({ ways, onChange }: { ways: number; onChange: (ways: number) => void }) {
  const { t } = useT();
  return (
    <div className="adjust-choice" role="group" aria-label={t('corvanto.split.ways')}>
      <span>{t('corvanto.split.ways')}</span>
      <button type="button" className="till-button till-button--step" aria-label={t('corvanto.split.fewer_ways')} disabled={ways <= MIN_WAYS} onClick={() => onChange(clampWays(ways - 1))}>
        −
      </button>
      <output aria-label={t('corvanto.split.ways')}>{ways}</output>
      <button type="button" className="till-button till-button--step" aria-label={t('corvanto.split.more_ways')} disabled={ways >= MAX_WAYS} onClick={() => onChange(clampWays(ways + 1))}>
        +
      </button>
    </div>
  );
}

function EvenSplit({ order, busy, onConfirm }: { order: OrderView; busy: boolean; onConfirm: (parts: SplitPart[]) => void }) {
  const { t } = useT();
  const [ways, setWays] = useState(() => startingWays(order.guestCount));
  // The parts as the master worked them out, and for how many ways: a tap on "Split the bill"
  // right after a change of ways must not split by the preview of the ways before.
  const [preview, setPreview] = useState<{ ways: number; amounts: number[] }>({ ways: 0, amounts: [] });
  const amounts = preview.ways === ways ? preview.amounts : [];
  const asked = useRef(0);
  useEffect(() => {
    const request = ++asked.current;
    void commands.evenSplitPreview({ orderId: order.id, ways }).then(
      // A preview answered after a newer request, or after the screen closed, is dropped.
      (read) => request === asked.current && read.status === 'ok' && setPreview({ ways, amounts: read.data }),
      () => undefined,
    );
    return () => {
      asked.current++;
    };
  }, [order.id, ways]);
  return (
    <>
      <WaysStepper ways={ways} onChange={setWays} />
      <ul className="adjust-cells" aria-label={t('corvanto.split.parts')}>
        {amounts.map((amount, i) => (
          <li key={i} className="adjust-card">
            {t('corvanto.split.part', { n: i + 1 })} <strong>{formatMoney(amount)}</strong>
          </li>
        ))}
      </ul>
      <button
        type="button"
        className="till-button till-button--primary"
        disabled={busy || amounts.length < 2}
        onClick={() => onConfirm(amounts.map((amountMinor) => ({ amountMinor, covers: 1, lines: [] })))}
      >
        {busy ? t('corvanto.order.working') : t('corvanto.split.confirm')}
      </button>
    </>
  );
}

function AmountSplit({ order, busy, onConfirm }: { order: OrderView; busy: boolean; onConfirm: (parts: SplitPart[]) => void }) {
  const { t } = useT();
  const [fields, setFields] = useState(['', '']);
  const [focused, setFocused] = useState(0);
  const money = moneyInputOptions();
  const amounts = fields.map((text) => (text.trim() === '' ? undefined : parseMoney(text)));
  const claim = claimOf(order.totalMinor, amounts);
  const ready = !busy && amountSplitReady(order.totalMinor, amounts);
  const type = (i: number, text: string) => setFields((all) => all.map((f, j) => (j === i ? sanitiseMoneyInput(text) : f)));
  const confirm = () => ready && onConfirm(amounts.map((amountMinor) => ({ amountMinor: amountMinor ?? 0, lines: [] })));
  return (
    <>
      {fields.map((text, i) => (
        <label key={i} className="adjust-choice">
          {t('corvanto.split.part', { n: i + 1 })}
          <input type="text" inputMode="decimal" value={text} onFocus={() => setFocused(i)} onChange={(event) => type(i, event.target.value)} onKeyDown={(event) => event.key === 'Enter' && confirm()} />
        </label>
      ))}
      <p role="status">
        {claim.state === 'claimed'
          ? t('corvanto.split.claimed')
          : claim.state === 'unclaimed'
            ? t('corvanto.split.unclaimed', { amount: formatMoney(claim.minor) })
            : t('corvanto.split.over', { amount: formatMoney(claim.minor) })}
      </p>
      <div className="adjust-choice">
        <button
          type="button"
          className="till-button till-button--outline"
          disabled={fields.length >= MAX_WAYS}
          onClick={() => setFields((all) => [...all, claim.state === 'unclaimed' ? moneyInputText(claim.minor) : ''])}
        >
          {t('corvanto.split.add_check')}
        </button>
        <button type="button" className="till-button till-button--outline" disabled={fields.length <= MIN_WAYS} onClick={() => setFields((all) => all.slice(0, -1))}>
          {t('corvanto.split.remove_check')}
        </button>
      </div>
      <NumericKeypad
        value={fields[focused] ?? ''}
        onChange={(text) => type(focused, text)}
        decimals={money.allowDecimal}
        maxDecimals={money.maxDecimals}
        separator={money.decimalSeparator}
        hideActions
        onDone={confirm}
      />
      <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={confirm}>
        {busy ? t('corvanto.order.working') : t('corvanto.split.confirm')}
      </button>
    </>
  );
}

function ItemSplit({ order, busy, onConfirm }: { order: OrderView; busy: boolean; onConfirm: (parts: SplitPart[]) => void }) {
  const { t } = useT();
  const [ways, setWaysState] = useState(() => startingWays(order.guestCount));
  const [assigned, setAssigned] = useState<Assignment>({});
  const lines = liveLines(order.items);
  const setWays = (next: number) => {
    setWaysState(next);
    setAssigned((all) => withWays(all, next));
  };
  const give = (lineId: string, part: number) =>
    setAssigned((all) => {
      const parts = [...(all[lineId] ?? [])];
      parts[part] = (parts[part] ?? 0) + 1;
      return { ...all, [lineId]: parts };
    });
  const parts = itemParts(lines, assigned, ways);
  const open = lines.filter((l) => unitsLeft(l, assigned, ways) > 0);
  const ready = !busy && open.length === 0 && parts.length >= 2;
  return (
    <>
      <WaysStepper ways={ways} onChange={setWays} />
      <ul className="adjust-stack">
        {lines.map((line) => {
          const left = unitsLeft(line, assigned, ways);
          const held = (assigned[line.id] ?? []).slice(0, ways);
          return (
            <li key={line.id} className="adjust-card" aria-label={line.name}>
              <span>
                {line.qty > 1 ? `${line.qty} × ` : ''}
                {line.name} {formatMoney(line.lineTotalMinor)}
                {left > 0 && line.qty > 1 ? <span className="badge badge--warning"> {t('corvanto.split.left', { count: left })}</span> : null}
              </span>
              <span className="adjust-choice">
                {Array.from({ length: ways }, (_, part) => (
                  <button
                    key={part}
                    type="button"
                    className="till-button till-button--step"
                    aria-label={t('corvanto.split.give_to', { name: line.name, n: part + 1 })}
                    disabled={left === 0}
                    onClick={() => give(line.id, part)}
                  >
                    {part + 1}
                    {(held[part] ?? 0) > 1 ? ` ×${held[part]}` : (held[part] ?? 0) === 1 ? ' ✓' : ''}
                  </button>
                ))}
                {held.some((n) => (n ?? 0) > 0) ? (
                  <button type="button" className="till-button till-button--outline" onClick={() => setAssigned((all) => ({ ...all, [line.id]: [] }))}>
                    {t('common.clear')}
                  </button>
                ) : null}
              </span>
            </li>
          );
        })}
      </ul>
      {open.length > 0 ? (
        <p role="status">
          {t('corvanto.split.not_assigned', {
            items: open.map((l) => (l.qty > 1 ? `${l.name} ×${unitsLeft(l, assigned, ways)}` : l.name)).join(', '),
          })}
        </p>
      ) : parts.length === 1 ? (
        <p role="status">{t('corvanto.split.one_check')}</p>
      ) : null}
      <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => onConfirm(parts)}>
        {busy ? t('corvanto.order.working') : t('corvanto.split.confirm')}
      </button>
    </>
  );
}

export function SplitScreen({ order, fiscalPath, onConfirm, onCancel }: {
  order: OrderView;
  fiscalPath: string;
  onConfirm: (parts: SplitPart[]) => Promise<boolean>;
  onCancel: () => void;
}) {
  const { t } = useT();
  const [tab, setTab] = useState<Tab>('even');
  const [busy, setBusy] = useState(false);
  const confirming = useRef(false);
  const confirm = (parts: SplitPart[]) => {
    if (confirming.current) return;
    confirming.current = true;
    setBusy(true);
    void onConfirm(parts).finally(() => {
      confirming.current = false;
      setBusy(false);
    });
  };
  const title = t('corvanto.split.title', { amount: formatMoney(order.totalMinor) });
  if (fiscalPath !== 'none') {
    return (
      <section className="split-screen" aria-label={title}>
        <h2>{title}</h2>
        <p role="alert">{t('corvanto.split.fiscal_refused')}</p>
        <p>{t('corvanto.split.fiscal_refused_why')}</p>
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>
          {t('common.back')}
        </button>
      </section>
    );
  }
  const TABS: [Tab, string][] = [['even', 'corvanto.split.tab_even'], ['amount', 'corvanto.split.tab_amount'], ['item', 'corvanto.split.tab_item']];
  return (
    <section className="split-screen" aria-label={title}>
      <div className="adjust-choice">
        <h2>{title}</h2>
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
      <div role="tablist" className="adjust-choice">
        {TABS.map(([id, key]) => (
          <button key={id} type="button" role="tab" className="till-button till-button--outline" aria-selected={tab === id} onClick={() => setTab(id)}>
            {t(key)}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="adjust-stack">
        {tab === 'even' ? <EvenSplit order={order} busy={busy} onConfirm={confirm} /> : null}
        {tab === 'amount' ? <AmountSplit order={order} busy={busy} onConfirm={confirm} /> : null}
        {tab === 'item' ? <ItemSplit order={order} busy={busy} onConfirm={confirm} /> : null}
      </div>
    </section>
  );
}

// The dialogs that change what is already on an order: a line's note, a discount, and the acts
// that need a reason (comp, void of a line or of the order, removal of a charge).
import { useState, type KeyboardEvent } from 'react';

import { currencyMark, digitsOfCurrency, markOfCurrency, moneyInputText, moneySettings } from '../../format/money';
import type { CommandPayloads, OrderItemView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { TillDialog } from '../../ui/Dialog';
import { NumericKeypad } from '../../ui/NumericKeypad';
import { NoteChips } from '../../order/panel-dialogs';
import { cleanDiscount, discountValue, percentTooPrecise, reasonChips, type ReasonKind } from './rules';
import { useAdjustSettings } from '../../order/adjust-settings';

export function ReasonBlockChips({ kind, reason, onChange }: { kind: ReasonKind; reason: string; onChange: (reason: string) => void }) {
  const { t } = useT();
  const { reasonBlocks } = useAdjustSettings();
  const chips = reasonChips(reasonBlocks, kind);
  if (chips.length === 0) return null;
  return (
    <div className="note-chips" role="group" aria-label={t('corvanto.order.reason_blocks_label')}>
      {chips.map((chip) => {
        const text = 'key' in chip ? t(`corvanto.order.reason_blocks.${chip.key}`) : chip.text;
        return (
          <button key={'key' in chip ? chip.key : `text:${chip.text}`} type="button" className="till-chip" aria-pressed={reason.trim() === text} onClick={() => onChange(text)}>
            {text}
          </button>
        );
      })}
    </div>
  );
}

export function ItemNoteDialog({ line, onClose }: { line: OrderItemView; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy, settings } = useTill();
  const [note, setNote] = useState(line.note ?? '');
  const [scope, setScope] = useState<'all' | 'one'>('all');
  const trimmed = note.trim();
  const disabled = (scope === 'one' && trimmed === '') || busy !== null;
  const confirm = () =>
    !disabled &&
    void run('note', async () => {
      const done =
        scope === 'one'
          ? await submit('item.split', { orderItemId: line.id, qty: 1, note: trimmed })
          : await submit('item.note', { orderItemId: line.id, note: trimmed });
      if (done) onClose();
    });
  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={disabled} onClick={confirm}>
      {busy === 'note' ? t('corvanto.order.working') : t('common.confirm')}
    </button>
  );
  return (
    <TillDialog title={t('corvanto.order.item_note_title')} onClose={onClose} cancel="till" footer={footer}>
      {line.qty > 1 ? (
        <div className="adjust-choice" role="group">
          <button type="button" className="till-button till-button--outline" aria-pressed={scope === 'all'} onClick={() => setScope('all')}>
            {t('corvanto.order.note_scope_all', { count: line.qty })}
          </button>
          <button type="button" className="till-button till-button--outline" aria-pressed={scope === 'one'} onClick={() => setScope('one')}>
            {t('corvanto.order.note_scope_one', { count: line.qty })}
          </button>
        </div>
      ) : null}
      <input type="text" aria-label={t('corvanto.order.item_note')} placeholder={t('corvanto.order.item_note')} value={note} autoFocus onChange={(event) => setNote(event.target.value)} />
      <NoteChips setting={settings.noteBlocks} note={note} onChange={setNote} />
    </TillDialog>
  );
}

// The kind chosen last stays for the next discount on this screen.
let lastDiscountKind: 'percent' | 'amount' = 'percent';

export function DiscountDialog({ order, line, onClose }: { order: OrderView; line?: OrderItemView; onClose: () => void }) {
  const { t } = useT();
  const { submit } = useTill();
  const [kind, setKindState] = useState(lastDiscountKind);
  const [value, setValue] = useState('');
  const [reason, setReason] = useState('');
  const digits = order.currencyDigits ?? digitsOfCurrency(order.currency ?? '');
  const setKind = (next: 'percent' | 'amount') => {
    lastDiscountKind = next;
    setKindState(next);
    setValue((typed) => cleanDiscount(typed, next, digits));
  };
  const sent = discountValue(value, kind, digits);
  const ready = reason.trim() !== '' && sent !== null;
  const apply = () => {
    if (!ready) return;
    onClose();
    void submit('discount.apply', { orderId: order.id, kind, value: sent, reason: reason.trim(), ...(line ? { orderItemId: line.id } : {}) }, t('corvanto.order.act_apply_discount'));
  };
  const enter = (event: KeyboardEvent) => event.key === 'Enter' && apply();
  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={apply}>
      {t('common.apply')}
    </button>
  );
  const example = moneyInputText(5 * 10 ** digits, digits);
  return (
    <TillDialog title={t(line ? 'corvanto.order.line_discount' : 'corvanto.order.order_discount')} onClose={onClose} cancel="till" footer={footer}>
      <div className="adjust-choice" role="group">
        <button type="button" className="till-button till-button--outline" aria-pressed={kind === 'percent'} onClick={() => setKind('percent')}>
          %
        </button>
        <button type="button" className="till-button till-button--outline" aria-pressed={kind === 'amount'} aria-label={t('corvanto.order.discount_amount_kind')} onClick={() => setKind('amount')}>
          {order.currency ? markOfCurrency(order.currency) : currencyMark(moneySettings())}
        </button>
      </div>
      <input
        type="text"
        inputMode="decimal"
        aria-label={t('corvanto.order.discount_value')}
        placeholder={kind === 'percent' ? t('corvanto.order.discount_example_percent') : t('corvanto.order.discount_example_amount', { example })}
        value={value}
        onChange={(event) => setValue(cleanDiscount(event.target.value, kind, digits))}
        onKeyDown={enter}
      />
      {kind === 'percent' && percentTooPrecise(value) ? (
        <p className="till__hint" role="alert">
          {t('corvanto.order.discount_percent_decimals')}
        </p>
      ) : null}
      <NumericKeypad value={value} onChange={(next) => setValue(cleanDiscount(next, kind, digits))} decimals={kind === 'amount' && digits > 0} maxDecimals={digits} hideActions />
      <ReasonBlockChips kind="discount" reason={reason} onChange={setReason} />
      <input type="text" aria-label={t('corvanto.order.reason_required')} placeholder={t('corvanto.order.reason_required')} value={reason} onChange={(event) => setReason(event.target.value)} onKeyDown={enter} />
    </TillDialog>
  );
}

export type ReasonAct =
  | { act: 'comp'; line: OrderItemView }
  | { act: 'void_item'; line: OrderItemView }
  | { act: 'remove_charge'; orderId: string; chargeId: string }
  | { act: 'void_order'; order: OrderView };

const ACT_TITLE: Record<ReasonAct['act'], string> = {
  comp: 'corvanto.order.act_comp_item',
  void_item: 'corvanto.order.act_void_item',
  remove_charge: 'corvanto.order.act_remove_charge',
  void_order: 'corvanto.order.act_void_order',
};

/** Whether the act asks if the kitchen made it, and with which question. */
export function madeQuestion(what: ReasonAct): string | null {
  if (what.act === 'void_item') return what.line.status === 'fired' && what.line.movesStock ? 'corvanto.order.void_made_question' : null;
  if (what.act === 'void_order') return what.order.items.some((l) => l.status === 'fired' && l.movesStock) ? 'corvanto.order.void_order_made_question' : null;
  return null;
}

type ReasonCommandKind = 'item.comp' | 'item.void' | 'order.remove_charge' | 'order.void';
/** A reason act's command: its kind and the payload that kind takes. */
export type ReasonCommand = { [K in ReasonCommandKind]: [K, CommandPayloads[K]] }[ReasonCommandKind];

export function commandOf(what: ReasonAct, reason: string, made: boolean | null): ReasonCommand {
  const madePart = made === null ? {} : { made };
  switch (what.act) {
    case 'comp':
      return ['item.comp', { orderItemId: what.line.id, reason }];
    case 'void_item':
      return ['item.void', { orderItemId: what.line.id, reason, ...madePart }];
    case 'remove_charge':
      return ['order.remove_charge', { orderId: what.orderId, chargeId: what.chargeId, reason }];
    case 'void_order':
      return ['order.void', { orderId: what.order.id, reason, ...madePart }];
  }
}

export function ReasonDialog({ what, onClose }: { what: ReasonAct; onClose: () => void }) {
  const { t } = useT();
  const { submit } = useTill();
  const [reason, setReason] = useState('');
  const [made, setMade] = useState<boolean | null>(null);
  const question = madeQuestion(what);
  const ready = reason.trim() !== '' && (question === null || made !== null);
  const title = t(ACT_TITLE[what.act]);
  const confirm = () => {
    if (!ready) return;
    onClose();
    const [kind, payload] = commandOf(what, reason.trim(), question === null ? null : made);
    void submit(kind, payload, title);
  };
  const footer = (
    <button type="button" className={what.act === 'comp' ? 'till-button till-button--primary' : 'till-button till-button--danger'} disabled={!ready} onClick={confirm}>
      {t('common.confirm')}
    </button>
  );
  return (
    <TillDialog title={title} onClose={onClose} cancel="till" footer={footer}>
      {what.act === 'void_item' && what.line.status === 'fired' ? <p className="till__hint">{t('corvanto.order.void_fired_hint')}</p> : null}
      <ReasonBlockChips kind={what.act === 'comp' ? 'comp' : 'void'} reason={reason} onChange={setReason} />
      <input
        type="text"
        aria-label={t('corvanto.order.reason_required')}
        placeholder={t('corvanto.order.reason_required')}
        value={reason}
        autoFocus
        onChange={(event) => setReason(event.target.value)}
        onKeyDown={(event) => event.key === 'Enter' && confirm()}
      />
      {question ? (
        <div className="adjust-choice" role="group" aria-label={t(question)}>
          <p>{t(question)}</p>
          <button type="button" className="till-button till-button--outline" aria-pressed={made === true} onClick={() => setMade(true)}>
            {t('corvanto.order.void_made_yes')}
          </button>
          <button type="button" className="till-button till-button--outline" aria-pressed={made === false} onClick={() => setMade(false)}>
            {t('corvanto.order.void_made_no')}
          </button>
        </div>
      ) : null}
    </TillDialog>
  );
}

// Moving a pre-order's deposit: taking one (at most what is left to pay), returning some (at most
// what is held) and keeping it when the customer did not come. Money moves through the drawer, so
// a register known to be closed stops the first two.
import { useEffect, useState } from 'react';

import { shownPreOrderNumber } from '../documents/slips';
import { formatMoney, moneyInputOptions, moneyInputText, parseMoney, sanitiseMoneyInput } from '../format/money';
import { commands } from '../generated/bindings';
import type { PaymentMethodDef, PreOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { readSetting } from '../platform/client';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { useBusyRunner } from '../ui/busy';
import { balanceOf } from './rules';

const P = 'corvanto.preorders.';
type Method = 'cash' | 'card' | 'platform' | 'other' | 'deposit';
type Option = { id: string; kind: Method; label: string };
const KINDS: readonly Method[] = ['cash', 'card', 'platform', 'other', 'deposit'];

/** The venue's enabled payment options; for taking, only those this device takes (all when it lists none, none when unreadable). */
async function readOptions(taking: boolean): Promise<Option[]> {
  const [methods, device] = await Promise.all([readSetting('payments.methods').catch(() => null), taking ? commands.thisDevicePayments().catch(() => null) : Promise.resolve(null)]);
  const enabled = (methods ?? []).filter((m: PaymentMethodDef) => m.enabled !== false);
  const known = enabled.flatMap((m): Option[] => {
    const kind = KINDS.find((k) => k === (m.kind ?? m.id));
    return kind ? [{ id: m.id, kind, label: m.label ?? m.id }] : [];
  });
  if (!taking) return known;
  if (device === null || device.status === 'error') return [];
  const listed = device.data?.options ?? [];
  return listed.length === 0 ? known : known.filter((o) => listed.includes(o.id));
}

export function DepositDialog({ pre, taking, registerOpen, submit, onDone, onClose }: {
  pre: PreOrderView; taking: boolean; registerOpen: boolean | null; submit: Submit; onDone: () => void; onClose: () => void;
}) {
  const { t } = useT();
  const cap = taking ? balanceOf(pre) : pre.heldMinor;
  const [options, setOptions] = useState<Option[] | null>(null);
  const [chosen, setChosen] = useState<string>('');
  const [text, setText] = useState(taking ? '' : moneyInputText(cap));
  // The held amount a return starts with stands selected until something is typed: the pad's first
  // key replaces it, as typing into the selected field does.
  const [preset, setPreset] = useState(!taking);
  const type = (next: string) => {
    setPreset(false);
    setText(next);
  };
  const pad = moneyInputOptions();
  const [reason, setReason] = useState('');
  const { busy, run } = useBusyRunner();
  useEffect(() => {
    void readOptions(taking).then((read) => {
      setOptions(read);
      const latest = [...pre.deposits].reverse().find((d) => d.kind === 'taken');
      const preselected = !taking && latest ? read.find((o) => o.id === latest.methodId) ?? read.find((o) => o.kind === latest.method) : undefined;
      setChosen((preselected ?? read[0])?.id ?? '');
    });
  }, [taking, pre.deposits]);
  const amount = parseMoney(text);
  const over = amount !== undefined && amount > cap;
  const option = options?.find((o) => o.id === chosen);
  const ready = registerOpen !== false && option !== undefined && amount !== undefined && amount > 0 && !over && busy === null;
  const confirm = () =>
    run('deposit', async () => {
      if (!option || amount === undefined) return;
      const done = taking
        ? await submit('pre_order.deposit_take', { preOrderId: pre.preOrderId, method: option.kind, methodId: option.id, amountMinor: amount }, t(`${P}take_deposit`))
        : await submit('pre_order.deposit_return', { preOrderId: pre.preOrderId, method: option.kind, methodId: option.id, amountMinor: amount, ...(reason.trim() ? { reason: reason.trim() } : {}) }, t(`${P}return_deposit`));
      if (done) onDone();
    });
  const number = shownPreOrderNumber(pre.number);
  const shownAmount = formatMoney(amount !== undefined && amount > 0 ? amount : 0);
  return (
    <TillDialog
      title={t(taking ? `${P}take_title` : `${P}return_title`, { number })}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
          <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void confirm()}>
            {busy ? t('common.working') : t(taking ? `${P}take_button` : `${P}return_button`, { amount: shownAmount })}
          </button>
        </>
      }
    >
      <p className="pre-note">{t(taking ? `${P}take_cap` : `${P}return_cap`, { amount: formatMoney(cap) })}</p>
      {registerOpen === false ? <p className="pre-warn" role="status">{t(`${P}register_closed`)}</p> : null}
      <div className="pre-amount">
        <label className="pre-field">
          <span>{t(`${P}amount_label`)}</span>
          <input type="text" inputMode="decimal" value={text} onFocus={(e) => preset && e.target.select()} onChange={(e) => type(sanitiseMoneyInput(e.target.value))} />
        </label>
        <NumericKeypad value={preset ? '' : text} onChange={type} decimals={pad.allowDecimal} maxDecimals={pad.maxDecimals} separator={pad.decimalSeparator}
          maxLength={9} hideActions onDone={() => void confirm()} doneDisabled={!ready} />
      </div>
      {over ? <p className="pre-warn" role="status">{t(`${P}amount_over`, { amount: formatMoney(cap) })}</p> : null}
      <fieldset className="pre-methods">
        <legend>{t(taking ? `${P}method_label_take` : `${P}method_label_return`)}</legend>
        {options !== null && options.length === 0 ? <p className="pre-note">{t(`${P}no_methods`)}</p> : null}
        {(options ?? []).map((o) => (
          <button key={o.id} type="button" className="till-button till-button--outline" aria-pressed={o.id === chosen} onClick={() => setChosen(o.id)}>{o.label}</button>
        ))}
      </fieldset>
      {!taking ? (
        <label className="pre-field">
          <span>{t(`${P}return_reason_label`)}</span>
          <input type="text" value={reason} placeholder={t(`${P}return_reason_placeholder`)} onChange={(e) => setReason(e.target.value)} />
        </label>
      ) : null}
    </TillDialog>
  );
}

export function KeepDialog({ pre, submit, onDone, onClose }: { pre: PreOrderView; submit: Submit; onDone: () => void; onClose: () => void }) {
  const { t } = useT();
  const [reason, setReason] = useState('');
  const { busy, run } = useBusyRunner();
  const held = formatMoney(pre.heldMinor);
  const confirm = () =>
    run('keep', async () => {
      if (reason.trim() === '') return;
      if (await submit('pre_order.keep', { preOrderId: pre.preOrderId, reason: reason.trim() }, t(`${P}keep_deposit`))) onDone();
    });
  return (
    <TillDialog
      title={t(`${P}keep_title`, { number: shownPreOrderNumber(pre.number) })}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
          <button type="button" className="till-button till-button--danger" disabled={reason.trim() === '' || busy !== null} onClick={() => void confirm()}>
            {busy ? t('common.working') : t(`${P}keep_button`, { amount: held })}
          </button>
        </>
      }
    >
      <p>{t(`${P}keep_body`, { amount: held })}</p>
      <label className="pre-field">
        <span>{t(`${P}keep_reason_label`)}</span>
        <input type="text" value={reason} placeholder={t(`${P}keep_reason_placeholder`)} onChange={(e) => setReason(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void confirm()} />
      </label>
    </TillDialog>
  );
}

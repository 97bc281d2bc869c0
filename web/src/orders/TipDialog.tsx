// The tip of one payment set to a new total. Lowering it asks why, and the master asks a manager.
import { useId, useState } from 'react';

import { formatMoney, moneyInputOptions } from '../format/money';
import type { CommandPayloads, TenderView } from '../generated/records';
import { useT } from '../i18n/react';
import { useBusyRunner } from '../ui/busy';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import type { Submit } from '../staff/commands';
import { checkTip } from './detail';

export function TipDialog({ tender, submit, onClose }: { tender: TenderView; submit: Submit; onClose: () => void }) {
  const { t } = useT();
  const { busy, run } = useBusyRunner();
  const [typed, setTyped] = useState('');
  const [reason, setReason] = useState('');
  const reasonId = useId();
  const check = checkTip(typed, tender.tipMinor, reason);
  const { allowDecimal, maxDecimals, decimalSeparator } = moneyInputOptions();
  const amountMinor = check.amountMinor;
  const confirm = () =>
    check.confirmable &&
    amountMinor !== null &&
    void run('tip', async () => {
      const payload: CommandPayloads['tender.set_tip'] = { tenderId: tender.id, amountMinor };
      if (check.lower) payload.reason = reason.trim();
      if (await submit('tender.set_tip', payload, t('corvanto.orders.tip_title'))) onClose();
    });
  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={!check.confirmable || busy !== null} onClick={confirm}>
      {t('common.confirm')}
    </button>
  );
  return (
    <TillDialog title={t('corvanto.orders.tip_title')} onClose={onClose} cancel="till" footer={footer}>
      <p>{tender.tipMinor > 0 ? t('corvanto.orders.tip_current', { amount: formatMoney(tender.tipMinor) }) : t('corvanto.orders.tip_none')}</p>
      <output className="qty-dialog__value" aria-label={t('corvanto.orders.tip_new_total')}>
        {typed || '—'}
      </output>
      <NumericKeypad value={typed} onChange={setTyped} decimals={allowDecimal} maxDecimals={maxDecimals} separator={decimalSeparator} maxLength={9} hideActions />
      {check.lower ? (
        <div className="order-detail__act">
          <label htmlFor={reasonId}>{t('corvanto.orders.tip_lower_reason')}</label>
          <input id={reasonId} type="text" value={reason} onChange={(event) => setReason(event.target.value)} />
        </div>
      ) : null}
      {tender.method === 'cash' ? <p className="till__hint">{t('corvanto.orders.tip_cash_hint')}</p> : null}
    </TillDialog>
  );
}

// The order header's guest: "Attach customer", or the attached customer's chip with its group and
// a confirmed "Detach"; beside it the member's rewards while loyalty is on.
import { useCallback, useEffect, useState } from 'react';

import { guestName } from '../../format/guest-name';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { LoyaltyReceiptRow, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { onEvent } from '../../platform/client';
import { useTill } from '../../order/context';
import { useBusyRunner } from '../../ui/busy';
import { TillDialog } from '../../ui/Dialog';
import { ConfirmButton } from '../../ui/ConfirmButton';
import './customer.css';
import { CustomerAttachDialog } from './CustomerAttachDialog';
import { redeemReward } from './holds';
import { rewardPanel, type ProgramRewards, type RewardChoice } from './rewards';
import { groupName, useCustomerSettings, type CustomerSettings } from './settings';

const K = 'corvanto.order_customer.';
const L = 'corvanto.loyalty_order.';

/** The member's programmes on the order, read again whenever the order's discounts change. */
function useRewardPanel(order: OrderView, on: boolean): [ProgramRewards[], () => void, boolean] {
  const [panel, setPanel] = useState<ProgramRewards[]>([]);
  // Whether the venue runs a programme this customer is not a member of any of.
  const [outside, setOutside] = useState(false);
  const customerId = on ? order.customerId : null;
  const discounts = order.discounts.map((d) => d.id).join(',');
  const items = order.items.map((l) => `${l.id}:${l.status}`).join(',');
  const [tick, setTick] = useState(0);
  useEffect(() => {
    if (!customerId) {
      setOutside(false);
      return setPanel([]);
    }
    let live = true;
    void Promise.all([commands.loyaltyPrograms(), commands.loyaltyMemberships({ customerId })]).then(
      ([programs, memberships]) => {
        if (!live) return;
        const read = programs.status === 'ok' && memberships.status === 'ok';
        const next = read ? rewardPanel(programs.data, memberships.data, order) : [];
        setPanel(next);
        setOutside(read && next.length === 0 && programs.data.some((p) => p.active !== false));
      },
      () => {
        if (!live) return;
        setPanel([]);
        setOutside(false);
      },
    );
    return () => {
      live = false;
    };
    // The lines are read from the order as it stands when the panel is read.
  }, [customerId, discounts, items, tick]);
  return [panel, useCallback(() => setTick((n) => n + 1), []), outside];
}

function describe(choice: RewardChoice, t: (key: string, values?: Record<string, unknown>) => string): string {
  const d = choice.description;
  if (d.key === 'free_item' || d.key === 'not_on_order') return t(`${L}${d.key}`);
  if ('amountMinor' in d) return t(`${L}${d.key}`, { amount: formatMoney(d.amountMinor) });
  return t(`${L}${d.key}`, { percent: d.percent });
}

function RewardDialog({ order, panel, onApplied, onClose }: { order: OrderView; panel: ProgramRewards[]; onApplied: () => void; onClose: () => void }) {
  const { t } = useT();
  const { submit } = useTill();
  const { busy, run } = useBusyRunner();
  const [refused, setRefused] = useState<{ available: number | null } | null>(null);
  const apply = (programId: string, rewardId: string) =>
    void run(rewardId, async () => {
      setRefused(null);
      const done = await redeemReward(submit, order.id, programId, rewardId);
      setRefused(done.refused);
      onApplied();
      if (done.applied) onClose();
    });
  return (
    <TillDialog title={t(`${L}title`)} onClose={onClose} footer={<p className="till__hint">{t(`${L}footer`)}</p>}>
      {refused ? (
        <p role="alert" className="till__hint">
          {refused.available === null ? t(`${L}hold_refused`) : t(`${L}hold_refused_available`, { available: refused.available })}
        </p>
      ) : null}
      {panel.map(({ program, available, rewards }) => (
        <section key={program.id} className="adjust-stack" aria-label={program.name}>
          <h3>{program.name}</h3>
          <p>{t(`${L}to_spend`, { available })}</p>
          {rewards.length === 0 ? <p>{t(`${L}no_rewards`)}</p> : null}
          {rewards.map((choice) => (
            <button
              key={choice.reward.id}
              type="button"
              className="till-button till-button--outline loyalty-reward"
              disabled={!choice.affordable || !choice.applies || busy !== null}
              onClick={() => apply(program.id, choice.reward.id)}
            >
              <span className="loyalty-reward__name">{choice.reward.name}</span>
              <span>{describe(choice, t)}</span>
              <span>{busy === choice.reward.id ? t(`${L}working`) : t(`${L}costs`, { cost: choice.reward.cost })}</span>
            </button>
          ))}
        </section>
      ))}
    </TillDialog>
  );
}

export function LoyaltyRewardButton({ order, settings }: { order: OrderView; settings: CustomerSettings }) {
  const { t } = useT();
  const [panel, reread, outside] = useRewardPanel(order, settings.loyaltyOn && order.status === 'open');
  const [open, setOpen] = useState(false);
  // Said where the customer is attached: a guest outside every programme earns nothing by this sale.
  if (outside) return <span className="badge order-customer__loyalty">{t(`${L}not_member`)}</span>;
  if (panel.length === 0) return null;
  const only = panel.length === 1 ? panel[0] : undefined;
  return (
    <>
      <button type="button" className="till-button till-button--outline" onClick={() => setOpen(true)}>
        {only ? t(`${L}chip`, { available: only.available }) : t(`${L}chip_several`)}
      </button>
      {open ? <RewardDialog order={order} panel={panel} onApplied={reread} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

export function OrderCustomer({ order }: { order: OrderView }) {
  const { t } = useT();
  const { submit } = useTill();
  const settings = useCustomerSettings();
  const { busy, run } = useBusyRunner();
  const [attaching, setAttaching] = useState(false);
  if (!settings.enabled || order.status !== 'open') return null;
  if (!order.customerId) {
    return (
      <>
        <button type="button" className="till-button till-button--outline" onClick={() => setAttaching(true)}>{t(`${K}attach_button`)}</button>
        {attaching ? <CustomerAttachDialog order={order} settings={settings} onClose={() => setAttaching(false)} /> : null}
      </>
    );
  }
  const group = groupName(settings.groups, order.customerGroupId);
  return (
    <>
      <span className="adjust-chip order-customer" role="group" aria-label={t(`${K}chip_label`)}>
        <span className="order-customer__name" title={guestName(order.customerDisplayName ?? '')}>{guestName(order.customerDisplayName ?? '')}</span>
        {group ? <span className="badge">{group}</span> : null}
        <ConfirmButton disabled={busy !== null} confirmLabel={t(`${K}detach_confirm`)} onConfirm={() => void run('detach', () => submit('order.clear_customer', { orderId: order.id }))}>
          {t(`${K}detach`)}
        </ConfirmButton>
      </span>
      <LoyaltyRewardButton order={order} settings={settings} />
    </>
  );
}

const NO_ROWS: readonly LoyaltyReceiptRow[] = [];

const UNIT_WORD: Record<string, string> = { points: 'receipt.loyalty_unit_points', stamps: 'receipt.loyalty_unit_stamps', visits: 'receipt.loyalty_unit_visits' };

/** On a settled order with a member attached: what the sale earned in each programme and the
 *  balance after it, the same rows the receipt prints, read again as the ledger moves. */
export function SaleEarned({ order }: { order: OrderView }) {
  const { t } = useT();
  const settings = useCustomerSettings();
  const [rows, setRows] = useState<readonly LoyaltyReceiptRow[]>(NO_ROWS);
  const customerId = settings.loyaltyOn && order.status !== 'open' ? order.customerId : null;
  useEffect(() => {
    // The same empty list, not a new one: a new one would render again in the frame of "Paid".
    if (!customerId) return setRows(NO_ROWS);
    let live = true;
    const read = () =>
      void commands.loyaltyReceipt({ orderId: order.id, customerId }).then(
        (answer) => live && setRows(answer.status === 'ok' ? answer.data : NO_ROWS),
        () => live && setRows(NO_ROWS),
      );
    read();
    const stop = onEvent(['loyalty.earned', 'loyalty.reversed'], read, read);
    return () => {
      live = false;
      stop();
    };
  }, [order.id, customerId]);
  if (rows.length === 0) return null;
  return (
    <>
      {rows.map((row) => {
        const unit = row.unitLabel?.trim() || t(UNIT_WORD[row.unit] ?? 'receipt.loyalty_unit_points');
        return (
          <span key={row.programId} className="badge badge--success order-customer__earned">
            {row.programName} · {t('receipt.loyalty_earned')}: {row.earned} {unit} · {t('receipt.loyalty_balance_after')}: {row.balanceAfter}
          </span>
        );
      })}
    </>
  );
}

// Handing open orders over to a colleague: the person's own orders preselected, the others
// offered dimmed, and one "order.transfer" for all that are ticked.
import { useEffect, useState, type ReactNode } from 'react';

import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { CommandPayloads, OrderListRow } from '../generated/records';
import { useT } from '../i18n/react';
import { readStaff, type StaffMember } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import type { Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import './handover.css';

const TYPE_KEYS: Record<string, string> = {
  dine_in: 'corvanto.order.type_dine_in',
  take_away: 'corvanto.order.type_take_away',
  delivery: 'corvanto.order.type_delivery',
};

type Loaded = { orders: OrderListRow[]; staff: StaffMember[] } | 'failed' | null;

function OrderRow({ order, checked, onToggle, server }: { order: OrderListRow; checked: boolean; onToggle: () => void; server: string | null }) {
  const { t } = useT();
  const where = order.tableId
    ? t('corvanto.table', { id: order.tableId })
    : order.tabName || t(TYPE_KEYS[order.orderType] ?? 'corvanto.order.type_dine_in');
  const parts = [
    `#${order.orderNumber ?? order.id.slice(0, 8)}`,
    where,
    t('corvanto.handover.items', { count: order.itemCount }),
    ...(order.guestCount ? [t('corvanto.handover.guests', { count: order.guestCount })] : []),
    ...(server ? [server] : []),
    formatMoney(order.totalMinor),
  ];
  return (
    <label className={server ? 'handover__row handover__row--other' : 'handover__row'}>
      <input type="checkbox" checked={checked} onChange={onToggle} />
      <span>{parts.join(' · ')}</span>
    </label>
  );
}

/**
 * `from` hands over; `onDone` runs after a handover went through (the shell signs out). `extra`
 * is a further button of the caller's.
 */
export function HandoverDialog({ from, submit, onDone, onClose, extra }: {
  from: StaffMember;
  submit: Submit;
  onDone: () => void;
  onClose: () => void;
  extra?: ReactNode;
}) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded>(null);
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [to, setTo] = useState<string | null>(null);
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    void Promise.all([commands.listOrders({ businessDate: null, openOnly: true }), readStaff()]).then(
      ([orders, staff]) => {
        if (!live) return;
        if (orders.status !== 'ok' || !staff.ok) {
          setLoaded('failed');
          return;
        }
        const open = orders.data.filter((row) => row.status === 'open');
        setLoaded({ orders: open, staff: staff.staff.filter((member) => member.active) });
        setPicked(new Set(open.filter((row) => row.servedByStaffId === from.id).map((row) => row.id)));
      },
      () => live && setLoaded('failed'),
    );
    return () => {
      live = false;
    };
  }, [from.id]);

  const receivers = loaded && loaded !== 'failed' ? loaded.staff.filter((member) => member.id !== from.id) : [];
  const receiver = receivers.find((member) => member.id === to) ?? null;
  const ready = picked.size > 0 && receiver !== null && !busy;

  const handOver = async () => {
    if (!ready || !receiver) return;
    const orderIds = [...picked];
    const payload: CommandPayloads['order.transfer'] = { orderIds, toStaffId: receiver.id };
    if (reason.trim() !== '') payload.reason = reason.trim();
    setBusy(true);
    const outcome = await submit('order.transfer', payload, t('corvanto.handover.title'));
    setBusy(false);
    if (!outcome) return;
    showToast({ tone: 'info', title: t('corvanto.handover.done', { count: orderIds.length, name: receiver.name }), detail: null });
    setReason('');
    onClose();
    onDone();
  };

  const toggle = (id: string) =>
    setPicked((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  let body: ReactNode;
  if (loaded === null) body = <p className="handover__note">{t('corvanto.order.working')}</p>;
  else if (loaded === 'failed') body = <p className="handover__note" role="alert">{t('corvanto.handover.read_failed')}</p>;
  else if (loaded.orders.length === 0) body = <p className="handover__note">{t('corvanto.handover.nothing_open')}</p>;
  else {
    const names = new Map(loaded.staff.map((member) => [member.id, member.name]));
    const mine = loaded.orders.filter((row) => row.servedByStaffId === from.id);
    const others = loaded.orders.filter((row) => row.servedByStaffId !== from.id);
    body = (
      <>
        {mine.length > 0 ? (
          <fieldset className="handover__group">
            <legend>{t('corvanto.handover.your_orders', { name: from.name })}</legend>
            {mine.map((row) => <OrderRow key={row.id} order={row} checked={picked.has(row.id)} onToggle={() => toggle(row.id)} server={null} />)}
          </fieldset>
        ) : null}
        {others.length > 0 ? (
          <fieldset className="handover__group">
            <legend>{t('corvanto.handover.other_orders')}</legend>
            {others.map((row) => (
              <OrderRow key={row.id} order={row} checked={picked.has(row.id)} onToggle={() => toggle(row.id)} server={names.get(row.servedByStaffId) ?? row.servedByStaffId} />
            ))}
          </fieldset>
        ) : null}
      </>
    );
  }

  const footer = (
    <>
      {extra}
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void handOver()}>
        {busy ? t('corvanto.order.working') : t('corvanto.handover.confirm', { count: picked.size })}
      </button>
    </>
  );

  // Until the list is read, nothing to press: drawn before it, the buttons and the reason would
  // move down under a finger as the list pushes them.
  if (loaded === null)
    return (
      <TillDialog title={t('corvanto.handover.title')} onClose={onClose} wide>
        {body}
      </TillDialog>
    );
  return (
    <TillDialog title={t('corvanto.handover.title')} onClose={onClose} footer={footer} wide>
      {body}
      <div className="handover__to" role="group" aria-label={t('corvanto.handover.to_label')}>
        <p className="handover__label">{t('corvanto.handover.to_label')}</p>
        {loaded !== 'failed' && receivers.length === 0 ? <p className="handover__note">{t('corvanto.handover.no_colleague')}</p> : null}
        <div className="handover__people">
          {receivers.map((member) => (
            <button key={member.id} type="button" className="till-button till-button--outline" aria-pressed={member.id === to} onClick={() => setTo(member.id)}>
              {member.name}
            </button>
          ))}
        </div>
      </div>
      <label className="handover__reason">
        {t('corvanto.handover.reason_label')}
        <input
          type="text"
          value={reason}
          placeholder={t('corvanto.handover.reason_placeholder')}
          onChange={(event) => setReason(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void handOver();
          }}
        />
        <small>{t('corvanto.handover.reason_hint')}</small>
      </label>
    </TillDialog>
  );
}

// The till's small floor: a free table picked seats the new order there; a busy one resumes its
// first order.
import { useEffect, useState } from 'react';

import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { OrderListRow } from '../generated/records';
import { useT } from '../i18n/react';
import { readSetting } from '../platform/client';
import { TillDialog } from '../ui/Dialog';
import { offeredTypes } from './frame-settings';
import { loadFloorPlanLenient, tableServiceUsable } from '../tables/floor-plan';
import { FloorCanvas } from '../tables/FloorCanvas';
import { guestTotal, partyTint } from '../tables/look';
import { readDecor, type FloorPlan, type FloorTable } from '../tables/plan';

type Read = { plan: FloorPlan; orders: OrderListRow[] };

async function readPicker(): Promise<Read> {
  const [plan, types, orders] = await Promise.all([loadFloorPlanLenient(), readSetting('service.manualOrderTypes').catch(() => null), commands.listOrders({ businessDate: null, openOnly: true }).catch(() => null)]);
  const usable = tableServiceUsable(plan, offeredTypes(types));
  return {
    // Without table service a picker is given no zones and no tables.
    plan: usable ? plan : { ...plan, zones: [], tables: [] },
    orders: orders?.status === 'ok' ? orders.data.filter((row) => row.status === 'open' && row.tableId) : [],
  };
}

export function TablePickerDialog({ open, onPick, onResume, onClose }: {
  open: boolean;
  onPick: (tableId: string) => void;
  onResume: (orderId: string) => void;
  onClose: () => void;
}) {
  const { t } = useT();
  const [read, setRead] = useState<Read | null>(null);
  const [zone, setZone] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    void readPicker().then((next) => {
      if (!live) return;
      setRead(next);
      setZone(next.plan.zones[0]?.id ?? null);
    });
    return () => {
      live = false;
    };
  }, [open]);
  if (!open) return null;

  const plan = read?.plan;
  const tables = (plan?.tables ?? []).filter((table) => table.active && (zone === null || plan!.zones.length === 0 || table.zone === zone));
  const decor = readDecor(plan?.decor ?? []).filter((d) => zone === null || d.zone === zone);
  const byTable = new Map<string, OrderListRow[]>();
  for (const order of read?.orders ?? []) byTable.set(order.tableId!, [...(byTable.get(order.tableId!) ?? []), order]);
  const tap = (table: FloorTable) => {
    const here = byTable.get(table.id);
    if (here?.[0]) onResume(here[0].id);
    else onPick(table.id);
    onClose();
  };
  const look = (table: FloorTable) => {
    const here = byTable.get(table.id) ?? [];
    const name = table.name || table.id;
    let background: string | undefined;
    if (here.length > 1) background = `linear-gradient(to right, ${here.map((_, i) => `${partyTint(i)} ${(i / here.length) * 100}% ${((i + 1) / here.length) * 100}%`).join(', ')})`;
    else if (here.length === 0 && table.color) background = `${table.color}1f`;
    const total = here.reduce((sum, order) => sum + order.totalMinor, 0);
    return {
      className: here.length > 0 ? 'floor-table--busy' : 'floor-table--free',
      style: background ? { background } : undefined,
      content: (
        <span className="floor-face">
          <span>{name}</span>
          {here.length > 0 ? <span>{formatMoney(total)}</span> : null}
        </span>
      ),
    };
  };
  return (
    <TillDialog title={t('corvanto.floor.title')} onClose={onClose} wide>
      {plan && plan.zones.length > 1 ? (
        <div className="floor__zones" role="tablist" aria-label={t('corvanto.floor.zones')}>
          {plan.zones.map((z) => (
            <button key={z.id} type="button" role="tab" aria-selected={z.id === zone} className="till-button till-button--outline" onClick={() => setZone(z.id)}>
              {z.name || z.id}
            </button>
          ))}
        </div>
      ) : null}
      {read ? (
        <FloorCanvas tables={tables} decor={decor} onTableClick={tap} occupancyOf={(table) => guestTotal(byTable.get(table.id) ?? [])} lookOf={look} />
      ) : (
        <p className="floor__note">{t('corvanto.order.working')}</p>
      )}
      <p className="floor__note">{t('corvanto.floor.picker_hint')}</p>
    </TillDialog>
  );
}

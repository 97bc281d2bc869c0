// What the till offers the pieces that plug into it (the catalog and item entry among them):
//
//   useTill(): TillContextValue
//     order          OrderView | null          the online order shown (null while none)
//     offlineOrder   OfflineOrderView | null   an order held in the offline buffer, when that is shown
//     orderKey       string | null             order.id, or the offline order's localOrderId
//     canAct         boolean                   whether items may be added and lines changed
//     settings       FrameSettings             the venue settings the frame read
//     brand, setBrand                          the active brand (first of "brands", else "corvanto")
//     coursing       boolean                   whether the shown order is taken by course
//     addingCourse   number | null             the course new lines join (null: none, or not coursing)
//     pickCourse(course)                       staff's pick of that course, kept with the shown order
//     submit(kind, payload, label?)            one command; resolves after the re-read, null when nothing was done
//     enqueueAdd(name, task)                   runs task(orderKey) after every earlier addition; skipped when
//                                              another order is shown by its turn; `name` shows as a pending card
//     ensureOrder(): Promise<string | null>    the shown order's key, or opens one of the default type
//     refreshOrder(orderId?)                   re-reads the shown (or the named) order
//     latestRecord?()                          the shown order as last read, before it is drawn
//     busy, run(key, task)                     the screen's busy runner
import { createContext, useContext } from 'react';

import type { OfflineOrderView, OrderView } from '../generated/records';
import type { BusyRunner } from '../ui/busy';
import type { FrameSettings } from './frame-settings';
import type { Submit } from '../staff/commands';

export type TillContextValue = {
  order: OrderView | null;
  offlineOrder: OfflineOrderView | null;
  orderKey: string | null;
  canAct: boolean;
  settings: FrameSettings;
  brand: string;
  setBrand: (brand: string) => void;
  coursing: boolean;
  addingCourse: number | null;
  pickCourse: (course: number | null) => void;
  submit: Submit;
  enqueueAdd: (name: string, task: (orderKey: string) => Promise<unknown>) => Promise<void>;
  ensureOrder: () => Promise<string | null>;
  refreshOrder: (orderId?: string) => Promise<void>;
  latestRecord?: () => OrderView | null;
  busy: BusyRunner['busy'];
  run: BusyRunner['run'];
};

export const TillContext = createContext<TillContextValue | null>(null);

export function useTill(): TillContextValue {
  const till = useContext(TillContext);
  if (!till) throw new Error('useTill outside the till');
  return till;
}

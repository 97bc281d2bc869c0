// The set-up tabs: the stations, displays, floor, orders, staff, shifts and time-clock pages.
import type { ReactNode } from 'react';

import './setup-tabs.css';

import { DisplaysTab } from './DisplaysTab';
import { FloorTab } from './FloorTab';
import { OrdersTab } from './OrdersTab';
import { ShiftsTab, TimeClockTab } from './ShiftsTab';
import { StaffTab } from './StaffTab';
import { StationsTab } from './StationsTab';

export const SETUP_PANELS: Readonly<Record<string, (props: { readOnly: boolean }) => ReactNode>> = {
  stations: () => <StationsTab />,
  displays: () => <DisplaysTab />,
  floor: () => <FloorTab />,
  orders: () => <OrdersTab />,
  staff: () => <StaffTab />,
  shifts: (p) => <ShiftsTab readOnly={p.readOnly} />,
  timeclock: () => <TimeClockTab />,
};

export const SETUP_TABS: readonly string[] = Object.keys(SETUP_PANELS);

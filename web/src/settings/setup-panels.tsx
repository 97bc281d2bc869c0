// The set-up tabs: the stations, displays, floor, orders, staff, shifts and time-clock pages.
import type { ReactNode } from 'react';

import '../ui/setup-tabs.css';

import { DISPLAYS_TABS } from '../displays';
import { FLOOR_TABS } from '../floor';
import { KITCHEN_TABS } from '../kitchen';
import { ORDERS_TABS } from '../orders';
import { TIMECLOCK_TABS } from '../timeclock';
import { StaffTab } from './StaffTab';

export const SETUP_PANELS: Readonly<Record<string, (props: { readOnly: boolean }) => ReactNode>> = {
  ...KITCHEN_TABS,
  ...DISPLAYS_TABS,
  ...FLOOR_TABS,
  ...ORDERS_TABS,
  staff: () => <StaffTab />,
  ...TIMECLOCK_TABS,
};

export const SETUP_TABS: readonly string[] = Object.keys(SETUP_PANELS);

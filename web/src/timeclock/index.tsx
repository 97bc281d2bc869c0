// The time clock as the rest of the window sees it: the shifts and time-clock settings tabs, and the
// hours' export and the tips split by minutes worked, which the staff report and the data tab take.
import type { ReactNode } from 'react';

import { ShiftsTab, TimeClockTab } from './ShiftsTab';

export { excludedFromPool, exportHours, readHoursFigures, readTimeclockSetup, type HoursFigures, type TimeclockSetup } from './export';
export { refusalNotes, splitTips, type DaySplit, type RefusalNote } from './tip-split';

export const TIMECLOCK_TABS: Readonly<Record<string, (p: { readOnly: boolean }) => ReactNode>> = {
  shifts: (p) => <ShiftsTab readOnly={p.readOnly} />,
  timeclock: () => <TimeClockTab />,
};

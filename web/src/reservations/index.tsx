// The reservations feature as the rest of the window sees it: its settings tab, and the day's
// bookings the floor marks its tables with.
import type { ReactNode } from 'react';

import { ReservationsTab } from './ReservationsTab';

export { localDate, reservedFor } from './book';
export { useTodaysBookings } from './data';

export const RESERVATIONS_TABS: Readonly<Record<string, () => ReactNode>> = {
  reservations: () => <ReservationsTab />,
};

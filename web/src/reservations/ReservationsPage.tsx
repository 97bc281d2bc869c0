// The reservation book: a day's bookings as a list or a timeline, one customer's bookings over all
// days, and the booking dialog. The book informs and never blocks.
import { useCallback, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { formatMoney } from '../format/money';
import type { ReservationResource, ReservationView } from '../generated/records';
import { useT } from '../i18n/react';
import { useCommandSubmit } from '../staff/commands';
import { useShellDevice } from '../platform/device';
import { member } from '../platform/guards';
import { useVenueSettings } from '../platform/venue-settings';
import { holdsPermission, useStaffState } from '../staff/state';
import { dayAfter, ERASED, localDate, spanText, weekdayOf } from './book';
import { BookingDialog, claimName, type Opened } from './BookingDialog';
import { readBookVenue, readEnabled, START_VENUE, useBookings, type BookScope, type BookVenue } from './data';
import { Timeline } from './Timeline';
import './reservations.css';

const P = 'corvanto.reservations.';

type CustomerScope = { customerId: string; name: string };

/** The customer the page was opened for: by the route's state, or by "?customer=<id>&name=<name>". */
function customerAsked(state: unknown, search: string): CustomerScope | null {
  const id = member(state, 'customerId');
  const name = member(state, 'customerName');
  if (typeof id === 'string' && id !== '') return { customerId: id, name: typeof name === 'string' ? name : id };
  const params = new URLSearchParams(search);
  const byQuery = params.get('customer');
  return byQuery ? { customerId: byQuery, name: params.get('name') ?? byQuery } : null;
}

/** The claims of a row: tables grouped by zone, then staff, unknown ids as themselves. */
function claimsText(booking: ReservationView, venue: BookVenue): string {
  const claims = booking.fields.resources ?? [];
  const zoned = new Map<string, string[]>();
  const parts: string[] = [];
  for (const claim of claims.filter((c) => c.resourceKind === 'table')) {
    const table = venue.tables.find((tb) => tb.id === claim.resourceId);
    const zone = table?.zone ?? '';
    zoned.set(zone, [...(zoned.get(zone) ?? []), table?.name ?? claim.resourceId]);
  }
  for (const [zone, names] of zoned) parts.push(zone ? `${zone}: ${names.join(', ')}` : names.join(', '));
  for (const claim of claims.filter((c) => c.resourceKind === 'staff')) parts.push(claimName(venue, 'staff', claim.resourceId));
  return parts.join(' · ');
}

function Row({ booking, venue, day, customerView, onOpen }: { booking: ReservationView; venue: BookVenue; day: string; customerView: boolean; onOpen: () => void }) {
  const { t } = useT();
  const f = booking.fields;
  const second = [claimsText(booking, venue), f.phone ?? ''].filter((s) => s !== '').join(' · ');
  const done = booking.status === 'completed' || booking.status === 'cancelled' || booking.status === 'no_show';
  return (
    <li>
      <button type="button" className={done ? 'book-row book-row--done' : 'book-row'} onClick={onOpen}>
        <span className="book-row__when">
          {customerView ? <span className="book-row__date">{f.startsAt.slice(0, 10)} </span> : null}
          <span>{spanText(f, customerView ? null : day)}</span>
        </span>{' '}
        <span className="book-row__main">
          <span className="book-row__name">
            {f.partyName === ERASED ? t('corvanto.customers.erased_guest') : f.partyName}
            {typeof f.partySize === 'number' ? ` · ${t(`${P}party_of`, { count: f.partySize })}` : ''}
          </span>{' '}
          {second ? <span className="book-row__second">{second}</span> : null}
        </span>{' '}
        {typeof f.depositMinor === 'number' ? <span className="book-badge">{t(`${P}deposit_badge`, { amount: formatMoney(f.depositMinor) })}</span> : null}{' '}
        {booking.status !== 'booked' ? <span className={`book-badge book-badge--${booking.status === 'seated' ? 'info' : 'neutral'}`}>{t(`${P}status_${booking.status}`)}</span> : null}
      </button>
    </li>
  );
}

export function ReservationsPage() {
  const { t } = useT();
  const location = useLocation();
  const navigate = useNavigate();
  const staff = useStaffState();
  const reads = holdsPermission('reservations.read', staff);
  const writes = holdsPermission('reservations.write', staff);
  const venue = useVenueSettings(readBookVenue, START_VENUE);
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const today = localDate();
  const [day, setDay] = useState(today);
  const [view, setView] = useState<'list' | 'timeline'>('list');
  const [customer, setCustomer] = useState<CustomerScope | null>(() => customerAsked(location.state, location.search));
  const [opened, setOpened] = useState<Opened | null>(null);
  const { deviceId } = useShellDevice();

  const rereadSwitch = useCallback(() => void readEnabled().then(setEnabled, () => undefined), []);
  const scope: BookScope | null = reads ? (customer ? { customerId: customer.customerId } : { day }) : null;
  const { listed, reload } = useBookings(scope, rereadSwitch);
  const { submit, approvalUi } = useCommandSubmit(deviceId, async () => undefined);

  const header = (
    <header className="book__header">
      <h1 className="book__title">{t(`${P}title`)}</h1>
      {reads && enabled && writes ? (
        <button type="button" className="till-button till-button--primary" onClick={() => setOpened({ date: customer ? today : day })}>{t(`${P}new_button`)}</button>
      ) : null}
    </header>
  );
  if (enabled === null && reads) return <div className="book">{header}</div>;
  if (!reads) return <div className="book">{header}<p className="book__note">{t(`${P}not_yours`)}</p></div>;
  if (!enabled) return <div className="book">{header}<p className="book__note">{t(`${P}module_off`)}</p></div>;

  const rows = listed ?? [];
  const chooser = [today, dayAfter(today), dayAfter(today, 2)];
  const dayLabel = (d: string, i: number) => (i === 0 ? t(`${P}today`) : i === 1 ? t(`${P}tomorrow`) : t(`corvanto.reports.trends.wd${weekdayOf(d)}`));
  const shownView = customer ? 'list' : view;
  let empty = writes ? `${P}empty_offer` : `${P}empty_plain`;
  if (customer) empty = `${P}empty_customer`;

  return (
    <div className="book">
      {header}
      {customer ? (
        <div className="book__scope">
          <span>{t(`${P}customer_scope`)} </span>
          <span className="book__chip">
            {customer.name}
            <button type="button" className="till-button till-button--outline" aria-label={t(`${P}customer_filter_clear`)} onClick={() => {
              setCustomer(null);
              navigate(location.pathname, { replace: true });
            }}>×</button>
          </span>
        </div>
      ) : (
        <div className="book__bar">
          <div className="book__days" role="group">
            {chooser.map((d, i) => (
              <button key={d} type="button" className="till-button till-button--outline" aria-pressed={day === d} onClick={() => setDay(d)}>{dayLabel(d, i)}</button>
            ))}
            <input type="date" className="book__date" aria-label={t(`${P}date_label`)} value={day} onChange={(e) => e.target.value && setDay(e.target.value)} />
          </div>
          <div className="book__views" role="group">
            <button type="button" className="till-button till-button--outline" aria-pressed={view === 'list'} onClick={() => setView('list')}>{t(`${P}view_list`)}</button>
            <button type="button" className="till-button till-button--outline" aria-pressed={view === 'timeline'} onClick={() => setView('timeline')}>{t(`${P}view_timeline`)}</button>
          </div>
        </div>
      )}
      {shownView === 'timeline' ? (
        <Timeline venue={venue} listed={rows} day={day} today={day === today} writes={writes}
          onOpen={(booking) => setOpened({ booking })}
          onNew={(time: string, claim?: ReservationResource) => setOpened(claim ? { date: day, time, claim } : { date: day, time })} />
      ) : listed !== null && rows.length === 0 ? (
        <p className="book__note">{t(empty)}</p>
      ) : (
        <ul className="book__rows" aria-label={t(`${P}title`)}>
          {rows.map((booking) => (
            <Row key={booking.reservationId} booking={booking} venue={venue} day={day} customerView={customer !== null} onOpen={() => setOpened({ booking })} />
          ))}
        </ul>
      )}
      {opened ? (
        <BookingDialog opened={opened} venue={venue} listed={rows} day={'booking' in opened ? opened.booking.fields.startsAt.slice(0, 10) : opened.date} writes={writes} submit={submit} onClose={() => setOpened(null)} onChanged={reload} />
      ) : null}
      {approvalUi}
    </div>
  );
}

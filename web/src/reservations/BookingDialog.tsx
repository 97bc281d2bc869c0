// One booking, new or listed: its fields, the clash warning, the table picker, and what can be
// done with it (save, seat, cancel, no-show, complete, print its slip).
import { useId, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatMoney, moneySettings } from '../format/money';
import type { CustomerView, ReservationResource, ReservationView } from '../generated/records';
import { useT } from '../i18n/react';
import { openedBy } from '../order/open';
import type { Submit } from '../staff/commands';
import { currentOrderStore } from '../platform/current-order';
import { showToast } from '../platform/toasts';
import { FloorCanvas } from '../tables/FloorCanvas';
import { readDecor, type FloorTable } from '../tables/plan';
import { TillDialog } from '../ui/Dialog';
import { useBusyRunner } from '../ui/busy';
import { CustomerChoice, findCustomers } from '../ui/CustomerChoice';
import { useConfirmTap } from '../ui/confirm';
import {
  clashingClaims, clashingTables, draftOf, emptyDraft, fieldsOf, phoneMatch, phoneSearchable, phonesMatch, savable, seatingPayload,
  validTime, type Draft, type Kind,
} from './book';
import type { BookVenue } from './data';
import { printBookingSlip } from './slip';

export type Opened = { booking: ReservationView } | { date: string; time?: string; claim?: ReservationResource };

const P = 'corvanto.reservations.';

function Field({ label, hint, children }: { label: string; hint?: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="booking__field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {hint ? <p className="booking__hint">{hint}</p> : null}
    </div>
  );
}

/** The name of a claim as the page shows it. */
export function claimName(venue: BookVenue, kind: string, id: string): string {
  const named = kind === 'table' ? venue.tables.find((t) => t.id === id) : kind === 'staff' ? venue.staff.find((s) => s.id === id) : undefined;
  return named?.name ?? id;
}

function TablePicker({ venue, picked, clashing, editable, onToggle, onClose }: {
  venue: BookVenue; picked: ReadonlySet<string>; clashing: ReadonlySet<string>; editable: boolean; onToggle: (id: string) => void; onClose: () => void;
}) {
  const { t } = useT();
  const plan = venue.plan;
  const zones = plan?.zones ?? [];
  const [zone, setZone] = useState(zones[0]?.id ?? null);
  const tables = (plan?.tables ?? []).filter((table) => table.active && (zones.length === 0 || table.zone === zone));
  const decor = readDecor(plan?.decor ?? []).filter((d) => zones.length === 0 || d.zone === zone);
  const look = (table: FloorTable) => {
    const on = picked.has(table.id);
    const booked = !on && clashing.has(table.id);
    return {
      className: on ? 'floor-table--busy booking__picked' : booked ? 'floor-table--free floor-table--reserved' : 'floor-table--free',
      content: (
        <span className="floor-face">
          <span>{on ? `\u2713 ${table.name || table.id}` : table.name || table.id}</span>
          {booked ? <span>{t(`${P}picker_booked`)}</span> : null}
        </span>
      ),
    };
  };
  return (
    <TillDialog title={t(`${P}picker_title`)} onClose={onClose} wide footer={<button type="button" className="till-button till-button--primary" onClick={onClose}>{t('common.done')}</button>}>
      {zones.length > 1 ? (
        <div className="floor__zones" role="tablist">
          {zones.map((z) => (
            <button key={z.id} type="button" role="tab" aria-selected={z.id === zone} className="till-button till-button--outline" onClick={() => setZone(z.id)}>{z.name || z.id}</button>
          ))}
        </div>
      ) : null}
      <FloorCanvas tables={tables} decor={decor} onTableClick={editable ? (table) => onToggle(table.id) : undefined} lookOf={look} />
      <p className="booking__hint">{t(`${P}picker_hint`)}</p>
    </TillDialog>
  );
}

/** A button that asks for a second tap: 400 ms to 3 s after the first. */
export function ConfirmButton({ label, confirmLabel, disabled, onConfirmed }: { label: string; confirmLabel: string; disabled: boolean; onConfirmed: () => void }) {
  const { armed, tap } = useConfirmTap(onConfirmed);
  return (
    <button type="button" className="till-button till-button--danger" disabled={disabled} onClick={tap}>
      {armed ? confirmLabel : label}
    </button>
  );
}

export function BookingDialog({ opened, venue, listed, day, writes, submit, onClose, onChanged }: {
  opened: Opened;
  venue: BookVenue;
  listed: readonly ReservationView[];
  day: string;
  writes: boolean;
  submit: Submit;
  onClose: () => void;
  onChanged: () => Promise<void>;
}) {
  const { t } = useT();
  const navigate = useNavigate();
  const digits = moneySettings().digits;
  const booking = 'booking' in opened ? opened.booking : null;
  const [draft, setDraft] = useState<Draft>(() =>
    'booking' in opened ? draftOf(opened.booking, digits) : emptyDraft(opened.date, opened.time ?? '19:00', venue.settings.durationMin, opened.claim),
  );
  const [timeLeft, setTimeLeft] = useState(false);
  const [chosen, setChosen] = useState<CustomerView | null>(null);
  const [picking, setPicking] = useState(false);
  const { busy, run } = useBusyRunner();
  const phoneAsked = useRef(0);
  const status = booking?.status ?? null;
  const editable = writes && (status === null || status === 'booked' || status === 'seated');
  const kinds: readonly Kind[] = venue.settings.kinds;
  const set = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));

  const claimed = (kind: Kind, id: string) => draft.claims.some((c) => c.resourceKind === kind && c.resourceId === id);
  const toggle = (kind: Kind, id: string) =>
    setDraft((d) => ({
      ...d,
      claims: d.claims.some((c) => c.resourceKind === kind && c.resourceId === id)
        ? d.claims.filter((c) => !(c.resourceKind === kind && c.resourceId === id))
        : [...d.claims, { resourceKind: kind, resourceId: id }],
    }));

  const choose = (customer: CustomerView | null) => {
    setChosen(customer);
    setDraft((d) => ({ ...d, customerId: customer?.customerId ?? '', phone: d.phone.trim() === '' && customer?.fields.phone ? customer.fields.phone : d.phone }));
  };
  const typePhone = (phone: string) => {
    set({ phone });
    if (!venue.customersOn || !phoneSearchable(phone)) return;
    const mine = ++phoneAsked.current;
    void findCustomers(phone).then((found) => {
      const match = phoneMatch(phone, found);
      if (mine !== phoneAsked.current || !match) return;
      setChosen(match);
      set({ customerId: match.customerId });
    }, () => undefined);
  };

  const selfId = booking?.reservationId ?? null;
  const clashes = clashingClaims(draft, selfId, listed, day);
  const picker = clashingTables(draft, selfId, listed, day, venue.tables.map((table) => table.id));
  const matched = chosen && chosen.customerId === draft.customerId && chosen.fields.phone && phonesMatch(draft.phone, chosen.fields.phone) && phoneSearchable(draft.phone) ? chosen : null;

  const save = () =>
    run('save', async () => {
      const fields = fieldsOf(draft, digits);
      const done = booking ? await submit('reservation.update', { reservationId: booking.reservationId, fields }) : await submit('reservation.create', { fields });
      if (!done) return;
      onClose();
      await onChanged();
    });
  const act = (key: string, send: () => Promise<unknown>) =>
    run(key, async () => {
      if (!(await send())) return;
      onClose();
      await onChanged();
    });
  const seat = (b: ReservationView) =>
    run('seat', async () => {
      const opened = openedBy(await submit('order.open', seatingPayload(b, venue.brand)));
      // Refused, or only held back on a replica: nothing was seated, and the booking stays booked.
      if (!opened || 'queued' in opened) return;
      if (!(await submit('reservation.seat', { reservationId: b.reservationId, orderId: opened.opened }))) return;
      showToast({ tone: 'success', title: t(`${P}seated_toast`, { name: b.fields.partyName }), detail: null });
      onClose();
      currentOrderStore.setOrderId(opened.opened);
      navigate('/');
    });
  const print = (b: ReservationView) =>
    run('print', async () => {
      try {
        const outcome = await printBookingSlip(b, (kind, id) => claimName(venue, kind, id));
        showToast({ tone: 'success', title: outcome.printed ? t(`${P}slip_printed`) : t(`${P}slip_saved`, { name: outcome.saved.name }), detail: null });
      } catch (failure) {
        const text = failure instanceof Error && failure.message ? failure.message : t('corvanto.order.pdf_failed');
        showToast({ tone: 'error', title: text, detail: null });
      }
    });

  const working = busy !== null;
  const ro = !editable || working;
  const title = booking ? booking.fields.partyName : t(`${P}dialog_title_new`);
  const working_ = (key: string, label: string) => (busy === key ? t('common.working') : label);
  const showDeposit = venue.settings.deposits || typeof booking?.fields.depositMinor === 'number';
  const footer = (
    <div className="booking__actions">
      {booking && writes && status === 'booked' ? (
        <>
          <ConfirmButton label={t(`${P}cancel_booking`)} confirmLabel={t(`${P}cancel_confirm`)} disabled={working} onConfirmed={() => void act('cancel', () => submit('reservation.cancel', { reservationId: booking.reservationId }))} />
          <ConfirmButton label={t(`${P}no_show`)} confirmLabel={t(`${P}no_show_confirm`)} disabled={working} onConfirmed={() => void act('no_show', () => submit('reservation.no_show', { reservationId: booking.reservationId }))} />
          <button type="button" className="till-button" disabled={working} onClick={() => void act('complete', () => submit('reservation.complete', { reservationId: booking.reservationId }))}>{t(`${P}complete`)}</button>
        </>
      ) : null}
      {booking ? <button type="button" className="till-button" disabled={working} onClick={() => void print(booking)}>{working_('print', t(`${P}print_slip`))}</button> : null}
      <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
      {booking && writes && status === 'booked' ? <button type="button" className="till-button" disabled={working} onClick={() => void seat(booking)}>{working_('seat', t(`${P}seat`))}</button> : null}
      {editable ? <button type="button" className="till-button till-button--primary" disabled={working || !savable(draft)} onClick={() => void save()}>{busy === 'save' ? t('common.saving') : t('common.save')}</button> : null}
    </div>
  );

  return (
    <TillDialog title={title} onClose={onClose} footer={footer} wide>
      <div className="booking">
        {status && status !== 'booked' ? <p className={`booking__badge booking__badge--${status === 'seated' ? 'info' : 'neutral'}`}>{t(`${P}status_${status}`)}</p> : null}
        <Field label={t(`${P}party_name_label`)}>{(id) => <input id={id} type="text" value={draft.partyName} readOnly={ro} onChange={(e) => set({ partyName: e.target.value })} />}</Field>
        <div className="booking__pair">
          <Field label={t(`${P}date_label`)}>{(id) => <input id={id} type="date" value={draft.date} readOnly={ro} onChange={(e) => set({ date: e.target.value })} />}</Field>
          <Field label={t(`${P}time_label`)}>
            {(id) => (
              <input id={id} type="text" inputMode="numeric" placeholder="HH:MM" maxLength={5} value={draft.time} readOnly={ro} aria-invalid={timeLeft && draft.time !== '' && !validTime(draft.time)}
                onBlur={() => setTimeLeft(true)} onChange={(e) => set({ time: e.target.value })} />
            )}
          </Field>
        </div>
        <div className="booking__pair">
          <Field label={t(`${P}duration_label`)}>{(id) => <input id={id} type="text" inputMode="numeric" value={draft.duration} readOnly={ro} onChange={(e) => set({ duration: e.target.value.replace(/\D/g, '') })} />}</Field>
          {kinds.includes('table') ? (
            <Field label={t(`${P}party_size_label`)}>{(id) => <input id={id} type="text" inputMode="numeric" value={draft.partySize} readOnly={ro} onChange={(e) => set({ partySize: e.target.value.replace(/\D/g, '') })} />}</Field>
          ) : null}
        </div>
        {kinds.includes('table') && venue.tables.length > 0 ? (
          <fieldset className="booking__claims">
            <legend>{t(`${P}tables_label`)}</legend>
            <p className="booking__hint">{t(`${P}resources_hint`)}</p>
            {venue.tables.map((table) => (
              <button key={table.id} type="button" className="till-button till-button--outline" aria-pressed={claimed('table', table.id)} disabled={ro} onClick={() => toggle('table', table.id)}>
                {table.zone ? `${table.zone}: ${table.name}` : table.name}
              </button>
            ))}
            <button type="button" className="till-button" onClick={() => setPicking(true)}>{t(`${P}pick_on_map`)}</button>
          </fieldset>
        ) : null}
        {kinds.includes('staff') && venue.staff.length > 0 ? (
          <fieldset className="booking__claims">
            <legend>{t(`${P}staff_label`)}</legend>
            <p className="booking__hint">{t(`${P}resources_hint`)}</p>
            {venue.staff.map((member) => (
              <button key={member.id} type="button" className="till-button till-button--outline" aria-pressed={claimed('staff', member.id)} disabled={ro} onClick={() => toggle('staff', member.id)}>
                {member.name}
              </button>
            ))}
          </fieldset>
        ) : null}
        {clashes.length > 0 ? (
          <p className="booking__warn" role="status">{t(`${P}overlap_warn`, { resources: [...new Set(clashes.map((c) => claimName(venue, c.resourceKind, c.resourceId)))].join(', ') })}</p>
        ) : null}
        <Field label={t(`${P}phone_label`)}>{(id) => <input id={id} type="tel" value={draft.phone} readOnly={ro} onChange={(e) => typePhone(e.target.value)} />}</Field>
        {venue.customersOn ? (
          <CustomerChoice className="booking__field booking__customer" chosenId={draft.customerId} chosen={chosen} disabled={ro} onChoose={choose}
            texts={{ label: t(`${P}customer_label`), search: t(`${P}customer_search`), none: t(`${P}customer_none`), noMatch: t(`${P}customer_no_match`) }} />
        ) : null}
        {matched ? <p className="booking__hint" role="status">{t(`${P}customer_matched`, { name: matched.fields.displayName })}</p> : null}
        <Field label={t(`${P}note_label`)}>{(id) => <textarea id={id} rows={2} value={draft.note} readOnly={ro} onChange={(e) => set({ note: e.target.value })} />}</Field>
        {showDeposit ? (
          <>
            <p className="booking__hint">{t(`${P}deposit_caption`)}</p>
            {typeof booking?.fields.depositMinor === 'number' ? <p className="booking__hint">{t(`${P}deposit_recorded`, { amount: formatMoney(booking.fields.depositMinor) })}</p> : null}
            <div className="booking__pair">
              <Field label={t(`${P}deposit_label`)}>{(id) => <input id={id} type="text" inputMode="decimal" value={draft.deposit} readOnly={ro} onChange={(e) => set({ deposit: e.target.value })} />}</Field>
              <Field label={t(`${P}deposit_note_label`)}>{(id) => <input id={id} type="text" value={draft.depositNote} readOnly={ro} onChange={(e) => set({ depositNote: e.target.value })} />}</Field>
            </div>
          </>
        ) : null}
      </div>
      {picking ? (
        <TablePicker venue={venue} picked={new Set(draft.claims.filter((c) => c.resourceKind === 'table').map((c) => c.resourceId))} clashing={picker} editable={!ro} onToggle={(id) => toggle('table', id)} onClose={() => setPicking(false)} />
      ) : null}
    </TillDialog>
  );
}

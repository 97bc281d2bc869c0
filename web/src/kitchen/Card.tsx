// One card: a ticket's lines in one kitchen state, with its heading, its calls and its buttons.
// Cards are memoised on their ticket object, which a reload keeps when the ticket did not change.
import { memo, useState } from 'react';

import { formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { platformCapabilities } from '../platform/capabilities';
import { platformLabel } from '../platform/platforms';
import { ageText, lineStartsAt, type AgeColour } from './age';
import { stationName, type Station } from '../venue/stations';
import { bumpKey, leadChoices, readyBy, startsAt, successor, type LaneEntry, type Line } from './lanes';
import { amountText, courseName, modifierText, orderTypeLabel, placeOf, reasonText } from './text';

export type CardActions = {
  bump(entry: LaneEntry): void;
  bumpLine(entry: LaneEntry, line: Line): void;
  revert(entry: LaneEntry, line?: Line): void;
  flag(entry: LaneEntry, reason: string): void;
  clearFlag(entry: LaneEntry, flagId: string): void;
  details(entry: LaneEntry): void;
  reprint(entry: LaneEntry): void;
  reweigh(entry: LaneEntry, line: Line): void;
  relate(orderId: string): void;
  /** Asks the master to tell the platform the order is almost ready. */
  readySoon(entry: LaneEntry): void;
  /** Moves a held platform order's start to `minutes` before its wanted time. */
  setLead(entry: LaneEntry, minutes: number): void;
};

export type CardProps = {
  entry: LaneEntry;
  actions: CardActions;
  age: number;
  colour: AgeColour;
  now: number;
  busy: boolean;
  selected: boolean;
  highlighted: boolean;
  keyboard: boolean;
  expo: boolean;
  stations: readonly Station[];
  courseNames: readonly string[] | null;
  remaining: number;
  related: string | null;
  /** A ticket printer of its station is driven here. */
  canReprint: boolean;
  printing: boolean;
  /** The ticket is held back until its start; `lead` is the minutes before its wanted time it starts. */
  held: boolean;
  lead: number;
};

const REASONS = ['out_of_stock', 'delay', 'question', 'come_here'];

function LineRow({ entry, line, props }: { entry: LaneEntry; line: Line; props: CardProps }) {
  const { t } = useT();
  const voided = line.status === 'voided';
  const state = line.kitchenState;
  const start = voided ? null : lineStartsAt(line, entry.ticket.firedAt, props.now);
  const act = (key: string, run: () => void) => (
    <button type="button" className="kds-button kds-line__action" disabled={props.busy} aria-label={t('corvanto.kds.line_action', { action: t(key), item: line.name })} onClick={run}>
      {t(key)}
    </button>
  );
  return (
    <li className={`kds-line${voided ? ' kds-line--voided' : ''}${state === 'ready' || state === 'served' ? ' kds-line--dim' : ''}`}>
      <div className="kds-line__main">
        {line.measure && !voided && state !== 'served' ? (
          <button type="button" className="kds-button kds-line__amount" disabled={props.busy}
            aria-label={t('corvanto.kds.reweigh_line', { amount: amountText(line), item: line.name })} onClick={() => props.actions.reweigh(entry, line)}>
            {amountText(line)}
          </button>
        ) : (
          <span className="kds-line__amount">{amountText(line)}</span>
        )}{' '}
        <span className="kds-line__name">{line.name}</span>
        {line.toGo && entry.ticket.orderType === 'dine_in' ? <span className="kds-badge">{t('corvanto.kds.to_go')}</span> : null}
        {line.modifiers.map((m) => (
          <div key={m.id} className="kds-line__modifier">{modifierText(t, m)}</div>
        ))}
        {line.note ? <div className="kds-line__note">— {line.note}</div> : null}
        {start !== null ? <div className="kds-line__start">{t('corvanto.kds.start_at', { time: formatTimeOnly(new Date(start)) })}</div> : null}
      </div>
      {voided || state === 'served' ? null : (
        <div className="kds-line__actions">
          {state === 'in_progress' ? <span className="kds-line__state">{t('corvanto.kds.cooking')}</span> : null}
          {state === 'ready' ? <span className="kds-line__state">{t('corvanto.kds.ready')}</span> : null}
          {state === 'new' ? act('corvanto.kds.start', () => props.actions.bumpLine(entry, line)) : null}
          {state === 'in_progress' ? act('corvanto.kds.ready', () => props.actions.bumpLine(entry, line)) : null}
          {state === 'in_progress' || state === 'ready' ? act('corvanto.kds.undo', () => props.actions.revert(entry, line)) : null}
        </div>
      )}
    </li>
  );
}

/** A platform order's target: "Ready by 12:30 · 5 min left", or the minutes over in red. */
function ReadyBy({ ticket, now }: { ticket: LaneEntry['ticket']; now: number }) {
  const { t } = useT();
  const target = readyBy(ticket, now);
  if (target === null) return null;
  const brand = ticket.items.find((l) => l.brand)?.brand ?? null;
  return (
    <p className="kds-card__ready-by">
      {brand ? <span className="kds-card__brand">{brand} · </span> : null}
      {t('corvanto.kds.ready_by', { time: formatTimeOnly(new Date(target.at).toISOString()) })}
      {' · '}
      <span className={target.over ? 'kds-card__over' : ''}>{t(target.over ? 'corvanto.kds.min_over' : 'corvanto.kds.min_left', { minutes: target.minutes })}</span>
    </p>
  );
}

/** A held platform order: when it starts, and the lead before its wanted time, to move it. */
function HeldStart({ entry, props }: { entry: LaneEntry; props: CardProps }) {
  const { t } = useT();
  const start = startsAt({ ...entry.ticket, prepLeadMinutes: props.lead }, null);
  if (start === null) return null;
  return (
    <div className="kds-card__held">
      <p>{t('corvanto.kds.starts', { time: formatTimeOnly(new Date(start).toISOString()) })}</p>
      <label>
        {t('corvanto.kds.start_preparing')}{' '}
        <select className="kds-select" value={props.lead} disabled={props.busy}
          onChange={(event) => props.actions.setLead(entry, Number(event.target.value))}>
          {leadChoices(props.lead).map((minutes) => <option key={minutes} value={minutes}>{t('corvanto.kds.min_before', { minutes })}</option>)}
        </select>
      </label>
    </div>
  );
}

/** The almost-ready notice of a platform order: told, or the button (with the last failure, if any). */
function AlmostReady({ entry, props }: { entry: LaneEntry; props: CardProps }) {
  const { t } = useT();
  const request = entry.ticket.readySoon ?? null;
  if (request?.sentAt) {
    return <p className="kds-card__ready-soon">{t('corvanto.kds.ready_soon_told', { time: formatTimeOnly(request.sentAt) })}</p>;
  }
  const pending = request !== null && !request.error;
  return (
    <div className="kds-card__ready-soon">
      {request?.error ? <p className="kds-card__over" role="status">{request.error}</p> : null}
      <button type="button" className="kds-button" disabled={props.busy || pending} onClick={() => props.actions.readySoon(entry)}>
        {pending ? t('common.working') : t('corvanto.kds.almost_ready')}
      </button>
    </div>
  );
}

function CardView(props: CardProps) {
  const { t } = useT();
  const { entry, actions, busy } = props;
  const { ticket, lane } = entry;
  const [calling, setCalling] = useState(false);
  const station = stationName(props.stations, ticket.station);
  const cardLines = new Set(entry.items.map((l) => l.orderItemId));
  const flags = ticket.flags.filter((f) => !f.orderItemIds?.length || f.orderItemIds.some((id) => cardLines.has(id)));
  const bump = bumpKey(lane, entry.items.length, ticket.orderType);
  const age = ageText(props.age);
  const place = placeOf(t, ticket);
  const label = `${t(`corvanto.kds.lane.${lane}`)}: ${ticket.orderNumber !== null ? `#${ticket.orderNumber}` : place}`;
  const classes = ['kds-card', `kds-card--${props.colour}`, props.selected ? 'kds-card--selected' : '', props.selected && props.keyboard ? 'kds-card--keyboard' : '', props.highlighted ? 'kds-card--highlighted' : ''];
  return (
    <article className={classes.filter(Boolean).join(' ')} role="group" aria-label={label} data-card={entry.id}>
      {ticket.rushAt ? <div className="kds-card__rush">{t('corvanto.kds.rush')}</div> : null}
      <header className="kds-card__head">
        <div className="kds-card__badges">
          {ticket.platform ? <span className="kds-badge kds-badge--platform">{platformLabel(ticket.platform)}</span>
            : ticket.source !== 'pos' ? <span className="kds-badge">{ticket.source.toUpperCase()}</span> : null}
          {ticket.orderType === 'delivery' ? <span className="kds-badge">{t('corvanto.kds.delivery')}</span> : null}
          {ticket.orderType === 'take_away' ? <span className="kds-badge">{t('corvanto.kds.take_away')}</span> : null}
          {ticket.recalledAt && ticket.status !== 'served' ? <span className="kds-badge kds-badge--recalled">{t('corvanto.kds.recalled')}</span> : null}
          {ticket.typeChangedFrom ? (
            <span className="kds-badge kds-badge--warn">
              {t(ticket.orderType === 'dine_in' ? 'corvanto.kds.changed_plate' : 'corvanto.kds.changed_pack', { from: orderTypeLabel(t, ticket.typeChangedFrom) })}
            </span>
          ) : null}
        </div>
        <h3 className="kds-card__title">
          {ticket.orderNumber !== null ? `#${ticket.orderNumber} ` : ''}
          {place}
          {ticket.course !== null ? ` · ${courseName(t, props.courseNames, ticket.course)}` : ''}
          {props.expo ? ` [${station}]` : ''}
        </h3>
        <span className={`kds-card__age kds-card__age--${props.colour}`}>
          {props.colour === 'red' ? <span aria-hidden="true">⚠ </span> : null}
          {t(age.key, age.values)}
        </span>
      </header>
      <div className="kds-card__body">
        {ticket.platform && ticket.customerName ? <p>{ticket.customerName}</p> : null}
        {lane === 'ready' && props.remaining > 0 ? <p className="kds-card__remaining">{t('corvanto.kds.part_ready', { remaining: props.remaining })}</p> : null}
        {props.related ? (
          <button type="button" className="kds-button kds-card__related" aria-pressed={props.highlighted}
            aria-label={t('corvanto.kds.highlight_related', { order: ticket.orderNumber !== null ? `#${ticket.orderNumber}` : place })}
            onClick={() => actions.relate(ticket.orderId)}>
            {props.related}
          </button>
        ) : null}
        {ticket.scheduledFor ? <p>{t('corvanto.kds.pre_order', { time: formatTimeOnly(ticket.scheduledFor) })}</p> : null}
        <ReadyBy ticket={ticket} now={props.now} />
        {ticket.platform && props.held ? <HeldStart entry={entry} props={props} /> : null}
        {ticket.platform && lane !== 'ready' && platformCapabilities(ticket.platform).supportsReadySoon ? <AlmostReady entry={entry} props={props} /> : null}
        {ticket.nextCourse ? (
          <p className="kds-card__next">
            {t('corvanto.kds.next_course', { course: courseName(t, props.courseNames, ticket.nextCourse.course), count: ticket.nextCourse.dishes })}
          </p>
        ) : null}
        {ticket.note ? <p className="kds-card__note">{ticket.note.toUpperCase()}</p> : null}
        {ticket.customerNote ? <p><strong>{t('corvanto.kds.customer')}:</strong> {ticket.customerNote}</p> : null}
        <ul className="kds-card__lines">
          {[...entry.items, ...entry.voided].map((line) => (
            <LineRow key={line.orderItemId} entry={entry} line={line} props={props} />
          ))}
        </ul>
        {flags.map((flag) => {
          const named = ticket.items.filter((l) => flag.orderItemIds?.includes(l.orderItemId)).map((l) => l.name);
          return (
            <div key={flag.id} className="kds-card__flag" role="status">
              <span>{reasonText(t, flag.reason, station)}{named.length ? ` · ${named.join(', ')}` : ''}</span>
              <button type="button" className="kds-button" disabled={busy} onClick={() => actions.clearFlag(entry, flag.id)}>
                {t('corvanto.kds.withdraw')}
              </button>
            </div>
          );
        })}
        {calling ? (
          <div className="kds-card__reasons">
            {REASONS.map((reason) => (
              <button key={reason} type="button" className="kds-button" disabled={busy} onClick={() => { setCalling(false); actions.flag(entry, reason); }}>
                {reasonText(t, reason, station)}
              </button>
            ))}
            <button type="button" className="kds-button" onClick={() => setCalling(false)}>{t('common.cancel')}</button>
          </div>
        ) : null}
      </div>
      <footer className="kds-card__foot">
        {bump && successor(lane) ? (
          <button type="button" className="kds-button kds-button--bump" data-bump disabled={busy} onClick={() => actions.bump(entry)}>
            {busy ? t('common.working') : t(bump)}
          </button>
        ) : null}
        <div className="kds-card__tools">
          <button type="button" className="kds-button" onClick={() => actions.details(entry)}>{t('corvanto.kds.order_details')}</button>
          {props.canReprint ? (
            <button type="button" className="kds-button" disabled={props.printing} onClick={() => actions.reprint(entry)}>
              {props.printing ? t('common.working') : t('corvanto.kds.print_ticket')}
            </button>
          ) : null}
          {entry.whole && lane !== 'new' && lane !== 'scheduled' ? (
            <button type="button" className="kds-button" data-undo disabled={busy} onClick={() => actions.revert(entry)}>{t('corvanto.kds.undo')}</button>
          ) : null}
          {calling ? null : (
            <button type="button" className="kds-button" disabled={busy} onClick={() => setCalling(true)}>{t('corvanto.kds.call_front')}</button>
          )}
        </div>
      </footer>
    </article>
  );
}

// A card's lines follow from its ticket and lane, so an entry built anew for the same ticket object
// is the same card.
const same = (a: CardProps, b: CardProps) =>
  a.entry.ticket === b.entry.ticket && a.entry.lane === b.entry.lane &&
  Object.keys(a).every((key) => key === 'entry' || Reflect.get(a, key) === Reflect.get(b, key));

export const Card = memo(CardView, same);

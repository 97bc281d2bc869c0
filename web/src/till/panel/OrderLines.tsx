// The order's lines in the side panel: one card per line with its modifiers, note, kitchen status
// and quantity controls (a measured line's amount weighed or typed again), grouped by course while
// coursing is on.
import { memo, useEffect, useState } from 'react';

import { formatMoney, formatSignedChange } from '../../format/money';
import type { OrderItemView, OrderView, SettingsRead } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { packagingTouched } from '../entry/frame';
import { courseCount, courseState, DEFAULT_COURSE_KEYS, nextCourse } from '../../order/courses';
import { kitchenStatus } from '../../format/kitchen-status';
import { shownAmount } from '../../order/quantity';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { QuantityDialog } from '../../order/panel-dialogs';
import { LineAdjustButtons } from '../adjust/controls';
import { MeasureDialog } from '../../order/measure/MeasureDialog';
import { readSettings } from '../../platform/client';
import { useVenueSettings } from '../../platform/venue-settings';

export const STATUS_TICK_MS = 10_000;

/** The time the kitchen statuses are drawn at, moved on every ten seconds. */
export function useStatusClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), STATUS_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export const isUnsent = (line: OrderItemView) => line.status === 'pending' || line.status === 'no_kitchen';
export const isEditable = (line: OrderItemView, order: OrderView) =>
  (isUnsent(line) || line.status === 'fired') && order.status === 'open' && line.source !== 'share';

export function useCourseLabel(): (course: number | null) => string {
  const { t } = useT();
  const { settings } = useTill();
  return (course) => {
    if (course === null) return t('corvanto.order.course_none');
    const named = settings.courseNames?.[course - 1];
    if (named) return named;
    const key = settings.courseNames === null ? DEFAULT_COURSE_KEYS[course - 1] : undefined;
    return key ? t(key) : t('corvanto.coursing.course_n', { n: course });
  };
}

function measureText(qtyMilli: number): string {
  return (qtyMilli / 1000).toFixed(3).replace(/\.?0+$/, '');
}

/** The scale a measured line is weighed again on, when the venue weighs at this till. */
async function readScalePath(): Promise<string | null> {
  const read = await readSettings(['scale.enabled', 'scale.device']).catch((): SettingsRead => ({}));
  const device = read['scale.device'];
  return read['scale.enabled'] === true && device ? device : null;
}

/** The amount dialog over a measured line: the new amount replaces the line's. */
function LineMeasureDialog({ line, onClose }: { line: OrderItemView; onClose: () => void }) {
  const { submit } = useTill();
  const scalePath = useVenueSettings(readScalePath, null);
  return (
    <MeasureDialog
      item={{ name: line.name, soldBy: line.measure, priceBasis: line.priceBasis, priceMinor: line.unitPriceMinor }}
      mode="update"
      initialMilli={line.qtyMilli}
      scalePath={scalePath}
      onConfirm={async (qtyMilli) => {
        await submit('item.set_qty', { orderItemId: line.id, qty: 1, qtyMilli });
      }}
      onClose={onClose}
    />
  );
}

export type OrderLineRowProps = {
  line: OrderItemView;
  orderId: string;
  editable: boolean;
  dineIn: boolean;
  multiBrand: boolean;
  /** The status clock; the parent passes a constant for lines not yet sent, which show no status. */
  now: number;
  shownQty: number;
  open: boolean;
  onToggle: (lineId: string) => void;
  changeQty: (lineId: string, qty: number) => void;
  stepQty: (line: OrderItemView, delta: number) => void;
  coursing: boolean;
};

const keyOf = <T extends object>(key: string, of: T): key is Extract<keyof T, string> => key in of;

/** Every order record arrives as new objects; a line whose fields read the same is the same line. */
function sameLine(a: OrderItemView, b: OrderItemView): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => {
    if (!keyOf(k, b)) return false;
    const x = a[k];
    const y = b[k];
    if (Object.is(x, y)) return true;
    return typeof x === 'object' && x !== null && typeof y === 'object' && y !== null && JSON.stringify(x) === JSON.stringify(y);
  });
}

function sameRow(a: OrderLineRowProps, b: OrderLineRowProps): boolean {
  return Object.keys(a).every((k) => keyOf(k, b) && (k === 'line' ? sameLine(a.line, b.line) : Object.is(a[k], b[k])));
}

/**
 * One line card. It reads no till context, so an order record redraws only the lines it changed;
 * the open line's actions, which follow the busy state and the settings, read it themselves.
 */
export const OrderLineRow = memo(function OrderLineRow({ line, orderId, editable, dineIn, multiBrand, now, shownQty, open, onToggle, changeQty, stepQty, coursing }: OrderLineRowProps) {
  const { t } = useT();
  const [typing, setTyping] = useState(false);
  const [measuring, setMeasuring] = useState(false);
  const unsent = isUnsent(line);
  const amount = shownAmount(line, shownQty);
  const symbolKey = `corvanto.inventory.measure_sym_${line.measure ?? ''}`;
  const measured = line.measure !== null ? `${measureText(line.qtyMilli)} ${t(symbolKey) === symbolKey ? line.measure : t(symbolKey)}` : '';
  const status = kitchenStatus(line, now);
  const tone = unsent ? null : status.tone === 'muted' ? null : status.tone;
  // Automatic packaging leaves alone what staff change by hand.
  const byHand = (qty: number) => {
    packagingTouched(orderId, line.catalogItemId);
    changeQty(line.id, qty);
  };
  const stepByHand = (delta: number) => {
    packagingTouched(orderId, line.catalogItemId);
    stepQty(line, delta);
  };

  const classes = ['order-line'];
  if (open) classes.push('order-line--open');
  if (tone) classes.push(`order-line--${tone}`);
  if (line.status === 'voided') classes.push('order-line--voided');

  return (
    <li className={classes.join(' ')} aria-label={line.name}>
      <div className="order-line__top">
        {multiBrand ? <span className="order-line__brand" title={line.brand} /> : null}
        {editable ? (
          <button type="button" className="order-line__name" aria-expanded={open} aria-label={t('corvanto.order.line_details', { name: line.name })} onClick={() => onToggle(line.id)}>
            {line.name} <span aria-hidden="true">›</span>
          </button>
        ) : (
          <span className="order-line__name">{line.name}</span>
        )}
        {line.toGo && dineIn ? <span className="badge badge--warning">{t('corvanto.order.to_go_badge')}</span> : null}
        {line.source && line.source !== 'share' ? <span className="order-line__scan" role="img" title={t('corvanto.scan.from_scan')} aria-label={t('corvanto.scan.from_scan')}>⌁</span> : null}
        <span className={amount.exact ? 'order-line__amount' : 'order-line__amount order-line__amount--muted'}>{formatMoney(amount.minor)}</span>
      </div>
      {line.modifiers.map((m) => (
        <p key={`${m.groupId}:${m.modifierId}`} className={m.kind === 'remove' ? 'order-line__modifier order-line__modifier--removed' : 'order-line__modifier'}>
          {m.kind === 'remove' ? `${t('corvanto.order.no_prefix')} ` : ''}
          {m.name}
          {m.priceDeltaMinor !== 0 ? ` ${formatSignedChange(m.priceDeltaMinor)}` : ''}
        </p>
      ))}
      {line.note ? <p className="order-line__note">— <em>{line.note}</em></p> : null}
      {!unsent ? (
        <p className={`order-line__status order-line__status--${status.tone}`}>
          {status.icon ? <span aria-hidden="true">⚠ </span> : null}
          {t(status.key, status.values)}
        </p>
      ) : null}
      <div className="order-line__qty">
        {line.measure !== null && unsent && editable ? (
          <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.measure_edit')} onClick={() => setMeasuring(true)}>
            {measured}
          </button>
        ) : line.measure !== null ? (
          <span>{measured}</span>
        ) : unsent && editable ? (
          <>
            <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.qty_less')} disabled={shownQty <= 1} onClick={() => stepByHand(-1)}>
              −
            </button>
            <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.qty_type', { qty: shownQty })} onClick={() => setTyping(true)}>
              {shownQty}
            </button>
            <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.qty_more')} onClick={() => stepByHand(1)}>
              +
            </button>
          </>
        ) : (
          <span>{shownQty}×</span>
        )}
      </div>
      {open && editable ? <LineActions line={line} coursing={coursing} /> : null}
      {measuring ? <LineMeasureDialog line={line} onClose={() => setMeasuring(false)} /> : null}
      {typing ? <QuantityDialog title={t('corvanto.order.qty_title')} onConfirm={(qty) => byHand(qty)} onClose={() => setTyping(false)} /> : null}
    </li>
  );
}, sameRow);

/** The open line's actions: course, to go, the adjustments and remove. */
function LineActions({ line, coursing }: { line: OrderItemView; coursing: boolean }) {
  const { t } = useT();
  const { submit, busy, settings, order } = useTill();
  const courseLabel = useCourseLabel();
  if (!order) return null;
  const unsent = isUnsent(line);
  return (
    <div className="order-line__actions">
      {unsent && coursing ? (
        <button
          type="button"
          className="till-button till-button--outline"
          disabled={busy !== null}
          onClick={() => void submit('item.set_course', { orderItemId: line.id, course: nextCourse(line.course, courseCount(settings.courseNames)) })}
        >
          {t('corvanto.order.course_line', { course: courseLabel(line.course) })}
        </button>
      ) : null}
      {unsent && order.orderType === 'dine_in' ? (
        <button
          type="button"
          className="till-button till-button--outline"
          aria-pressed={line.toGo}
          disabled={busy !== null}
          onClick={() =>
            void submit('item.set_modifiers', {
              orderItemId: line.id,
              modifiers: line.modifiers.map((m) => ({ groupId: m.groupId, modifierId: m.modifierId, name: m.name, priceDeltaMinor: m.priceDeltaMinor, ...(m.kind ? { kind: m.kind } : {}) })),
              ...(line.note ? { note: line.note } : {}),
              toGo: !line.toGo,
            })
          }
        >
          {t('corvanto.order.to_go_button')}
        </button>
      ) : null}
      <LineAdjustButtons line={line} order={order} />
      {unsent ? (
        <ConfirmButton className="till-button till-button--danger" disabled={busy !== null} onConfirm={() => {
            packagingTouched(order.id, line.catalogItemId);
            void submit('item.remove', { orderItemId: line.id });
          }}>
          {t('corvanto.order.remove')}
        </ConfirmButton>
      ) : null}
    </div>
  );
}

export function CourseBar({ order, adding, onPick }: { order: OrderView; adding: number | null; onPick: (course: number | null) => void }) {
  const { t } = useT();
  const { settings, submit, run, busy } = useTill();
  const label = useCourseLabel();
  const courses = Array.from({ length: courseCount(settings.courseNames) }, (_, i) => i + 1);
  const pendingCourses = new Set(order.items.filter((l) => l.status === 'pending').map((l) => l.course));
  return (
    <div className="course-bar" role="group" aria-label={t('corvanto.order.course_adding_to')}>
      <span>{t('corvanto.order.course_adding_to')}</span>
      {[null, ...courses].map((course) => (
        <button key={course ?? 'none'} type="button" className="till-button till-button--outline" aria-pressed={adding === course} onClick={() => onPick(course)}>
          {label(course)}
        </button>
      ))}
      {pendingCourses.size > 1 ? (
        <button type="button" className="till-button" disabled={busy !== null} onClick={() => void run('send-all', () => submit('order.send', { orderId: order.id }))}>
          {t('corvanto.order.course_send_all')}
        </button>
      ) : null}
    </div>
  );
}

const STATE_TONE = { ready: 'success', sent: 'information', waiting: 'neutral', served: 'neutral' } as const;

export function CourseHeading({ order, course, lines }: { order: OrderView; course: number | null; lines: OrderItemView[] }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const label = useCourseLabel();
  const state = courseState(lines);
  const firable = course !== null && order.status === 'open' && lines.some((l) => l.status === 'pending');
  return (
    <div className="course-heading">
      <h3>{label(course)}</h3>
      {state ? <span className={`badge badge--${STATE_TONE[state]}`}>{t(`corvanto.order.course_state_${state}`)}</span> : null}
      {firable ? (
        <button
          type="button"
          className="till-button till-button--outline"
          disabled={busy !== null}
          onClick={() => void run(`fire-${course}`, () => submit('order.send', { orderId: order.id, courses: [course], withUncoursed: true }))}
        >
          {t('corvanto.order.course_fire', { course: label(course) })}
        </button>
      ) : null}
    </div>
  );
}

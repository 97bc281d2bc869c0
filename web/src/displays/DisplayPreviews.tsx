// The displays tab's previews: each guest screen drawn as a 1280 by 800 screen with the form's
// values, scaled to the room beside the controls.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { OrderDisplayBody } from '../guest-screens/OrderDisplayBody';
import { PickupColumns } from '../guest-screens/PickupColumns';
import { WALL_HEIGHT, WALL_WIDTH, wallGrid, wallPreviewBoxes } from '../guest-screens/wall-layout';
import type { OrderView } from '../generated/records';
import { LanguageScope, useT } from '../i18n/react';
import { ORDER_TYPES, type OrderDisplayConfig, type ThemeChoice } from '../venue/display-settings';
import type { DisplaysForm } from './displays-form';

/** The form's screen as a 1280 by 800 picture in a 16:10 frame, dark when its theme is. */
function DisplayPreviewFrame({ theme, locale, label, children }: { theme: ThemeChoice; locale: string; label: string; children: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(0);
  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    const measure = () => setScale(el.clientWidth / WALL_WIDTH);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const screen = (
    <div className={`display-preview__screen${theme === 'dark' ? ' dark' : ''}`} style={{ width: WALL_WIDTH, height: WALL_HEIGHT, transform: `scale(${scale})` }}>
      {children}
    </div>
  );
  return (
    <div className="display-preview" ref={frame} role="group" aria-label={label}>
      {scale > 0 ? (locale !== '' ? <LanguageScope language={locale}>{screen}</LanguageScope> : screen) : null}
    </div>
  );
}

export type Phase = 'idle' | 'order' | 'paying' | 'thanks';
export const PHASES: readonly Phase[] = ['idle', 'order', 'paying', 'thanks'];

const AT = '2025-03-01T12:00:00.000Z';

/** The sample order: 347 at T7 for three, three lines, two discounts to 45.00; paid by card and
 *  cash once closed. */
export function sampleOrder(phase: Phase, names: { dumplings: string; burger: string; wine: string; sourCream: string; onion: string }): OrderView | null {
  if (phase === 'idle') return null;
  const line = (id: string, name: string, qty: number, total: number, modifiers: OrderView['items'][number]['modifiers']) => ({
    id, orderId: 'sample', catalogItemId: id, brand: 'house', name, nameI18n: null, qty, qtyMilli: qty * 1000, measure: null, priceBasis: 1,
    unitPriceMinor: total / qty, lineTotalMinor: total, course: null, seat: null, status: phase === 'thanks' ? 'paid' : 'open', note: null,
    movesStock: false, returnedMilli: 0, firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null, vatBp: null,
    vatRemovedMinor: 0, modifiers,
  });
  const tender = (id: string, method: string, amountMinor: number, tipMinor: number, changeMinor: number) => ({
    id, checkId: null, method, methodId: method, platform: null, amountMinor, tipMinor, changeMinor, roundingMinor: 0, refundedMinor: 0,
    refundedRoundingMinor: 0, fiscalReceiptRef: null, fiscalPath: null, terminalReceiptRef: null, createdAt: AT,
  });
  const tenders = phase === 'paying' ? [tender('t1', 'card', 3000, 0, 0)] : phase === 'thanks' ? [tender('t1', 'card', 3000, 300, 0), tender('t2', 'cash', 2000, 0, 500)] : [];
  return {
    id: 'sample', parentOrderId: null, orderNumberSuffix: null, businessDate: '2025-03-01', orderNumber: 347, receiptNumber: null, receiptSeries: null,
    orderType: 'dine_in', channel: 'dine_in', brand: null, tableId: 'T7', tabName: null, status: phase === 'thanks' ? 'closed' : 'open', source: 'till',
    platform: null, platformVenueId: null, externalRef: null, openedByStaffId: 'sample', servedByStaffId: 'sample', closedByStaffId: null, openedAt: AT,
    closedAt: phase === 'thanks' ? AT : null, guestCount: 3, note: null, customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null,
    ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false, rushAt: null,
    totalMinor: 4500, paidMinor: phase === 'paying' ? 3000 : phase === 'thanks' ? 4500 : 0, cashDueMinor: 0,
    items: [
      line('dumplings', names.dumplings, 5, 1500, [{ id: 'm1', groupId: 'extras', modifierId: 'sour-cream', name: names.sourCream, priceDeltaMinor: 0, kind: 'add' }]),
      line('burger', names.burger, 1, 1650, [{ id: 'm2', groupId: 'remove', modifierId: 'onion', name: names.onion, priceDeltaMinor: 0, kind: 'remove' }]),
      line('wine', names.wine, 2, 1800, []),
    ],
    discounts: [
      { id: 'd1', orderItemId: null, kind: 'amount', value: 200, amountMinor: 200, reason: '' },
      { id: 'd2', orderItemId: null, kind: 'amount', value: 250, amountMinor: 250, reason: '' },
    ],
    charges: [], tenders, currency: null, currencyDigits: null,
  };
}

export function OrderDisplayPreview({ form, venueName, signature }: { form: DisplaysForm['order']; venueName: string; signature: boolean }) {
  const { t } = useT();
  const [phase, setPhase] = useState<Phase>('order');
  const names = {
    dumplings: t('corvanto.stations_tab.preview_line_new'), burger: t('corvanto.stations_tab.preview_line_progress'),
    wine: t('corvanto.stations_tab.preview_line_ready'), sourCream: t('corvanto.displays_tab.preview_sour_cream'), onion: t('corvanto.displays_tab.preview_onion'),
  };
  const config: OrderDisplayConfig = {
    enabled: form.enabled, theme: form.theme, locale: form.locale === '' ? null : form.locale, idleText: form.idleText.trim() === '' ? null : form.idleText.trim(),
    logoUrl: form.logoUrl === '' ? null : form.logoUrl, thanksText: form.thanksText.trim() === '' ? null : form.thanksText.trim(), showLogo: form.showLogo,
    showModifiers: form.showModifiers, orderTypes: [...ORDER_TYPES],
  };
  return (
    <div className="display-preview-block">
      <div role="group" aria-label={t('corvanto.displays_tab.preview_phase')} className="display-preview__phases">
        {PHASES.map((p) => (
          <button key={p} type="button" className="button-outline" aria-pressed={phase === p} onClick={() => setPhase(p)}>{t(`corvanto.displays_tab.phase_${p}`)}</button>
        ))}
      </div>
      <DisplayPreviewFrame theme={form.theme} locale={form.locale} label={t('corvanto.displays_tab.preview_of', { screen: t('corvanto.displays_tab.tab_order') })}>
        <OrderDisplayBody order={sampleOrder(phase, names)} venueName={venueName} config={config} signature={signature} />
      </DisplayPreviewFrame>
    </div>
  );
}

const PICKUP_SAMPLE = [
  ...[347, 512, 604].map((n) => ({ orderId: `p${n}`, orderNumber: n, state: 'preparing' as const })),
  ...[128, 231].map((n) => ({ orderId: `r${n}`, orderNumber: n, state: 'ready' as const })),
];

export function PickupBoardPreview({ form }: { form: DisplaysForm['pickup'] }) {
  const { t } = useT();
  return (
    <DisplayPreviewFrame theme={form.theme} locale={form.locale} label={t('corvanto.displays_tab.preview_of', { screen: t('corvanto.displays_tab.tab_pickup') })}>
      <div className="pickup"><PickupColumns entries={PICKUP_SAMPLE} /></div>
    </DisplayPreviewFrame>
  );
}

export function CameraWallPreview({ form, cameras }: { form: DisplaysForm['cameras']; cameras: readonly string[] }) {
  const { t } = useT();
  const boxes = wallPreviewBoxes(cameras, form.rotate, form.pageSize, (n) => t('corvanto.cameras.preview_camera_n', { n }));
  const grid = wallGrid(boxes.length);
  return (
    <div className="display-preview-block">
      <DisplayPreviewFrame theme={form.theme} locale={form.locale} label={t('corvanto.displays_tab.preview_of', { screen: t('corvanto.displays_tab.tab_cameras') })}>
        <ul className="display-preview__wall" style={{ gridTemplateColumns: `repeat(${grid.cols}, ${grid.boxWidth}px)`, gridAutoRows: `${grid.boxHeight}px` }}>
          {boxes.map((name, i) => (
            <li key={i} className="display-preview__camera">{form.showNames ? <span>{name}</span> : null}</li>
          ))}
        </ul>
      </DisplayPreviewFrame>
      <p className="settings-row__hint">{t('corvanto.displays_tab.wall_layout_only')}</p>
    </div>
  );
}

// The order screen's scanner: the venue's capture hooks, pastes outside text fields, the catalog
// queue bound to the shown order, and with loyalty on the member card look-up.
import { useEffect, useMemo, useRef, useState } from 'react';

import { commands } from '../../generated/bindings';
import type { OrderView, SettingsRead } from '../../generated/records';
import { readSettings } from '../../platform/client';
import { useT } from '../../i18n/react';
import type { Submit } from '../../staff/commands';
import { showToast } from '../../platform/toasts';
import { useVenueSettingsRead, useVenueSettings } from '../../platform/venue-settings';
import { brandItems, type CatalogBrand } from '../../order/catalog/catalog';
import { diagnosticOf, MAX_SCAN_CHARS, type ScanDiagnostic } from '../../scanner/capture';
import { useScanner } from '../../scanner/hooks';
import { routeOrderScan, ticketAge, ticketPayload } from '../../scanner/order-scan';
import type { Ticket, WeightLabel } from '../../scanner/recognize';
import { digitsWhenUnknown, formatMoney } from '../../format/money';
import { catalogQueue, readHit, type ScanNotice } from '../../scanner/queue';
import { loadScanSettings, type ScanSettings } from '../../scanner/settings';

async function loadLoyaltyOn(): Promise<boolean> {
  const read = await readSettings(['loyalty.enabled', 'customers.enabled']).catch((): SettingsRead => ({}));
  return read['loyalty.enabled'] === true && read['customers.enabled'] === true;
}

const NOTICE_TONE: Record<ScanNotice, 'error' | 'info' | 'success'> = {
  catalog_busy: 'error',
  catalog_payment_cancelled: 'info',
  no_order: 'error',
  incomplete: 'error',
  unrecognized: 'error',
  catalog_ambiguous: 'error',
  catalog_failed: 'error',
  member_already: 'info',
  member_attached: 'success',
};

const dialogShown = () => document.querySelector('[role="dialog"]') !== null;

type Props = {
  order: OrderView | null;
  orderKey: string | null;
  catalog: CatalogBrand[] | null;
  select: (brand: string, itemId: string) => 'added' | 'prompt' | 'missing';
  /** Books a weight or price label on the shown order. */
  bookLabel: (label: WeightLabel, priceWins: boolean) => void;
  submit: Submit;
};

/** A scanned ticket waiting for "Add to order" or "Discard". */
export type PendingTicket = { ticket: Ticket; add: () => void; discard: () => void };

/** Answers the length of a scanner burst being received (or null), and a ticket awaiting confirmation. */
export function useOrderScans({ order, orderKey, catalog, select, bookLabel, submit }: Props): { receiving: number | null; pending: PendingTicket | null } {
  const { t } = useT();
  const [settings, read] = useVenueSettingsRead<ScanSettings | null>(loadScanSettings, null);
  const loyaltyOn = useVenueSettings(loadLoyaltyOn, false);
  const latest = useRef({ order, catalog, select, bookLabel, submit, loyaltyOn, t });
  latest.current = { order, catalog, select, bookLabel, submit, loyaltyOn, t };

  const notify = (notice: ScanNotice) => showToast({ tone: NOTICE_TONE[notice], title: latest.current.t(`corvanto.scan.${notice}`) });
  const queue = useMemo(
    () =>
      catalogQueue({
        orderId: () => latest.current.order?.id ?? null,
        dialogOpen: dialogShown,
        resolve: async (barcode) => {
          const result = await commands.resolveCatalogBarcode({ barcode });
          if (result.status === 'error') throw new Error('look-up failed');
          return readHit(result.data);
        },
        select: (brand, itemId) => latest.current.select(brand, itemId),
        notify,
      }),
    // The queue lives as long as the screen; everything it reads is the latest.
    [],
  );
  useEffect(() => queue.cancel(), [orderKey, queue]);

  const memberLookUp = (code: string) => async () => {
    const found = await commands.loyaltyCustomerByCode({ code });
    if (found.status === 'error') return notify('catalog_failed');
    const customerId = found.data;
    if (customerId === null) return notify('unrecognized');
    const shown = latest.current.order;
    if (!shown) return notify('no_order');
    if (shown.customerId === customerId) return notify('member_already');
    const done = await latest.current.submit('order.assign_customer', { orderId: shown.id, customerId });
    if (done) notify('member_attached');
  };

  const [pending, setPending] = useState<Ticket | null>(null);
  useEffect(() => setPending(null), [orderKey]);
  const addTicket = async (ticket: Ticket) => {
    const shown = latest.current.order;
    if (!shown) return notify('no_order');
    const age = ticketAge(ticket);
    if (age > (shown.ageVerifiedMin ?? 0)) return void showToast({ tone: 'error', title: latest.current.t('corvanto.scan.ticket_age', { age }) });
    const done = await latest.current.submit('order.add_external_items', ticketPayload(ticket, shown.id, shown.brand ?? 'main'));
    if (!done) return;
    const count = ticket.lines.reduce((n, l) => n + l.qty, 0);
    const total = ticket.lines.reduce((n, l) => n + l.qty * l.unitPriceMinor, 0);
    showToast({ tone: 'success', title: latest.current.t('corvanto.scan.added', { count, total: formatMoney(total) }) });
  };

  const onScan = (text: string, d: ScanDiagnostic): boolean =>
    routeOrderScan(text, d, {
      settings: read ? settings : null,
      queue,
      currency: { code: latest.current.order?.currency ?? '', digits: latest.current.order?.currencyDigits ?? digitsWhenUnknown },
      hasOrder: () => latest.current.order !== null,
      bookLabel: (label) => latest.current.bookLabel(label, settings?.labelPriceWins ?? false),
      addTicket: (ticket) => (settings?.confirmOnAdd ? setPending(ticket) : void addTicket(ticket)),
      refused: (r) => showToast({ tone: 'error', title: latest.current.t(`corvanto.scan.rejected.${r.refused}`, r.params ?? {}) }),
      dialogOpen: dialogShown,
      paymentOpen: () => false,
      closePayment: () => undefined,
      knownCode: (code) => (latest.current.catalog ?? []).some((brand) => brandItems(brand).some((item) => item.barcodes.includes(code))),
      unknown: latest.current.loyaltyOn ? memberLookUp : undefined,
      notify,
    });

  const [receiving, setReceiving] = useState<number | null>(null);
  const error = useScanner(settings, (text, d) => void onScan(text, d), { onProgress: setReceiving });
  useEffect(() => {
    if (error) showToast({ id: 'scanner-error', tone: 'error', title: error });
  }, [error]);

  // A paste outside text fields is a scan; a taken one does not reach the page.
  const onScanRef = useRef(onScan);
  onScanRef.current = onScan;
  useEffect(() => {
    if (!settings?.enabled) return;
    const onPaste = (e: ClipboardEvent) => {
      const target = e.target;
      if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable)) return;
      const text = (e.clipboardData?.getData('text') ?? '').trim();
      if (text === '' || [...text].length > MAX_SCAN_CHARS) return;
      if (onScanRef.current(text, diagnosticOf(text, 'paste', 'idle'))) e.preventDefault();
    };
    document.addEventListener('paste', onPaste, true);
    return () => document.removeEventListener('paste', onPaste, true);
  }, [settings?.enabled]);
  const shown = pending === null ? null : {
    ticket: pending,
    add: () => {
      setPending(null);
      void addTicket(pending);
    },
    discard: () => setPending(null),
  };
  return { receiving, pending: shown };
}

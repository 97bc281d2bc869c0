// The print service of this device, with the notices of kitchen tickets that did not print.
import { useEffect, useSyncExternalStore } from 'react';

import { amountFormatter } from '../documents/roll';
import { moneySettings } from '../format/money';
import { commands } from '../generated/bindings';
import type { Event } from '../generated/records';
import { i18next } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { logger } from '../logger';
import { onEvent } from '../platform/client';
import { showToast } from '../platform/toasts';
import { loadPrintConfig } from './config';
import { printOrderPage } from './pages';
import { printItemLabels } from './labels';
import { composeReceipt, composeRefund, composeReturn, fireDrawer, recorder, sendOps, signedInStaffId, thisPrintDevice } from './jobs';
import { missStore } from './misses';
import { startPrintService, type PrintService as Service } from './service';
import './printing.css';

const HEARD: Event['type'][] = ['config.updated', 'ticket.fired', 'order.opened', 'order.type_changed', 'order.rush_set', 'order.closed', 'order.bill_requested', 'refund.applied', 'return.applied', 'tender.applied', 'register.opened', 'ticket.print_recovered'];

// The service this window runs, for the slips and documents asked for by hand.
let running: Service | null = null;
export const runningPrintService = (): Service | null => running;

export function PrintService() {
  useEffect(() => {
    let service: Service | null = null;
    let live = true;
    const early: Event[] = [];
    // Events heard while the device is being read are handed over once the service runs.
    const stop = onEvent(HEARD, (event) => (service ? service.heard(event) : early.push(event)));
    void thisPrintDevice().then((device) => {
      if (!live) return;
      running = service = startPrintService({
        device,
        loadConfig: () => loadPrintConfig(),
        getOrder: async (orderId) => {
          if (!orderId) return null;
          const read = await commands.getOrder({ orderId });
          return read.status === 'ok' ? read.data : null;
        },
        getOrderTickets: async (orderId) => {
          const read = await commands.getOrderTickets({ orderId });
          return read.status === 'ok' ? read.data : [];
        },
        getDelivery: async (orderId) => {
          const read = await commands.orderDeliveryGet({ orderId });
          return read.status === 'ok' ? read.data : null;
        },
        kitchenMisses: async () => {
          const read = await commands.kitchenPrintMisses();
          return read.status === 'ok' ? read.data : [];
        },
        printOps: sendOps,
        openDrawer: fireDrawer,
        composeReceipt: (order, printer, variant) => composeReceipt(order, printer, variant),
        printPage: printOrderPage,
        composeRefund,
        composeReturn,
        record: recorder(device),
        staffId: signedInStaffId,
        inTraining: async () => (await thisPrintDevice()).training,
        formatAmount: (minor, charset) => {
          const money = moneySettings();
          return amountFormatter({}, money.currency, money.digits, money.mark, money.symbolPosition, charset === 'utf8' ? 'utf8' : 'ascii')(minor);
        },
        showError: (text) => showToast({ tone: 'error', title: text }),
        showSuccess: (text) => showToast({ tone: 'success', title: text, ms: 4000 }),
        log: (text) => void logger.warn(text).catch(() => undefined),
        now: () => Date.now(),
        language: () => i18next.language,
        printItemLabels,
        exportImage: async (url) => {
          const exported = await commands.imagesExport({ url });
          return exported.status === 'ok' ? exported.data : null;
        },
      });
      for (const event of early.splice(0)) service.heard(event);
    });
    return () => {
      live = false;
      stop();
      service?.stop();
      if (running === service) running = null;
    };
  }, []);
  return <KitchenMissNotices />;
}

export function KitchenMissNotices() {
  const { t } = useT();
  const misses = useSyncExternalStore(missStore.subscribe, missStore.list);
  if (misses.length === 0) return null;
  return (
    <div className="print-misses">
      {misses.map((miss) => (
        <div key={miss.ticketId} className="print-miss" role="alert" id={`kitchen-miss:${miss.ticketId}`}>
          <p>{t(miss.where ? 'corvanto.printing.kitchen_miss' : 'corvanto.printing.kitchen_miss_plain', { order: miss.order, where: miss.where, printer: miss.printer })}</p>
          <div className="print-miss__actions">
            <button type="button" className="till-button till-button--primary" onClick={miss.retry}>
              {t('corvanto.printing.print_again')}
            </button>
            <button type="button" className="till-button till-button--outline" onClick={miss.handled}>
              {t('corvanto.printing.kitchen_has_it')}
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}

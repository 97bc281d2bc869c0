// A print job that failed, named by its job and its printer, in the words the screens show.
import { translate } from '../i18n/i18n';
import type { OrderView } from '../generated/records';

export type PrintJobName =
  | 'test' | 'kitchen' | 'bill' | 'receipt' | 'report' | 'document' | 'drawer' | 'gift_receipt' | 'refund_receipt' | 'return_slip' | 'bag_slip'
  | 'misconfigured' | 'not_document_printer' | 'no_receipt_printer' | 'no_report_printer' | 'no_document_printer'
  | 'kiosk_slip' | 'reservation_slip' | 'preorder_slip' | 'preorder_production';

export class PrintError extends Error {
  constructor(
    readonly job: PrintJobName,
    readonly printer: string,
    readonly detail: string | null = null,
  ) {
    const text = translate(`corvanto.printing.failed.${job}`, { printer });
    super(detail ? `${text} — ${detail}` : text);
    this.name = 'PrintError';
  }
}

/** A kitchen ticket that did not print, with what its notice and its second try need. */
export class KitchenMiss extends PrintError {
  constructor(
    readonly ticketId: string,
    readonly order: OrderView,
    printer: string,
    detail: string | null,
  ) {
    super('kitchen', printer, detail);
    this.name = 'KitchenMiss';
  }
}

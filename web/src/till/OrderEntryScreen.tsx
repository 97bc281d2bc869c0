// The till: the offer to set the venue up, the register banner, the order header, the main area (the catalog while an order can
// take items, else a placeholder) and the side panel with the order's lines and actions. The
// catalog is not built here: it comes in through the `catalog` slot and reaches the order through
// the till context (order/context.ts).
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import type { OfflineOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { useDeviceId } from '../platform/device';
import { TillContext } from '../order/context';
import { FirstRunOfferStrip } from './FirstRunOfferStrip';
import { asksBeforeOpening, NewOrderDialog, useTableChoices } from '../order/NewOrderDialog';
import { useOrderState } from './order-state';
import { OrderHeader } from './panel/OrderHeader';
import { OrderSidePanel } from './panel/OrderSidePanel';
import '../ui/till.css';

const CLOSED_TEXT: Record<string, string> = {
  voided: 'corvanto.order.menu_voided',
  written_off: 'corvanto.order.menu_written_off',
  closed: 'corvanto.order.menu_settled',
};

export type OrderEntrySlots = {
  /** The catalog panel, shown while the order can take items. */
  catalog?: ReactNode;
  /** The refusal of a replayed offline order, shown above the lines; `dismiss` discards its row. */
  replayRefusal?: (row: OfflineOrderView, dismiss: () => void) => ReactNode;
  /** What stands at the foot of the side panel (the display windows' launcher). */
  sideFoot?: ReactNode;
  /** What the order's header shows of a guest display showing it (the display's mirror badge). */
  mirror?: (orderId: string) => ReactNode;
};

export function CatalogSlot({ children }: { children?: ReactNode }) {
  const { t } = useT();
  return <div className="till__catalog">{children ?? <p className="till__hint">{t('corvanto.order.catalog_coming')}</p>}</div>;
}

export function OrderEntryScreen({ catalog, replayRefusal, sideFoot, mirror }: OrderEntrySlots) {
  const { t } = useT();
  const navigate = useNavigate();
  const state = useOrderState(useDeviceId());
  const { context, approvalUi, registerOpen, openOrder, defaultOpenPayload, settingsRead } = state;
  const { order, offlineOrder, settings, busy, run, brand } = context;
  const [asking, setAsking] = useState(false);
  const side = useRef<HTMLElement>(null);
  const tablesOffered = useTableChoices(settings).length > 0;

  const newOrder = useCallback(() => {
    if (!settingsRead) return;
    if (asksBeforeOpening(settings, tablesOffered)) setAsking(true);
    else void run('open', () => openOrder(defaultOpenPayload()));
  }, [settingsRead, settings, tablesOffered, run, openOrder, defaultOpenPayload]);

  // The side panel starts at its top for every other order and when the order is settled.
  const settled = order !== null && order.status !== 'open';
  useEffect(() => {
    // Newer engines answer scrollTo with a promise, which an effect must not return. The lines
    // scroll within the panel, which itself scrolls only when its foot is taller than the window.
    void side.current?.scrollTo?.({ top: 0 });
    void side.current?.querySelector('.order-lines')?.scrollTo?.({ top: 0 });
  }, [context.orderKey, settled]);

  const takesItems = (order !== null && order.status === 'open') || (offlineOrder !== null && !offlineOrder.sentToKitchen && offlineOrder.status !== 'rejected');
  let main: ReactNode;
  if (takesItems) main = <CatalogSlot>{catalog}</CatalogSlot>;
  else if (order !== null) {
    main = (
      <div className="till__placeholder">
        <h2>{t(CLOSED_TEXT[order.status] ?? 'corvanto.order.menu_settled')}</h2>
        <p>{t('corvanto.order.menu_closed_hint')}</p>
      </div>
    );
  } else {
    main = (
      <div className="till__placeholder">
        <h2>{t('corvanto.order.no_open_order')}</h2>
        <p>{t('corvanto.order.no_open_order_hint')}</p>
        <button type="button" className="till-button till-button--primary" disabled={busy !== null || !settingsRead} onClick={newOrder}>
          {t('corvanto.order.new_order')}
        </button>
      </div>
    );
  }

  return (
    <TillContext.Provider value={context}>
      <div className="till">
        <FirstRunOfferStrip />
        {registerOpen === false ? (
          <button type="button" className="till__register-banner" onClick={() => navigate('/register')}>
            {t('corvanto.order.register_closed_banner')}
          </button>
        ) : null}
        <OrderHeader state={state} mirror={mirror} />
        <div className="till__row">
          <section className="till__main" aria-label={t('corvanto.order.menu_area')}>
            {main}
          </section>
          <aside className="till__side" ref={side} aria-label={t('corvanto.order.side_panel')}>
            <OrderSidePanel state={state} onNewOrder={newOrder} replayRefusal={replayRefusal} />
            {sideFoot}
          </aside>
        </div>
        {asking ? (
          <NewOrderDialog
            settings={settings}
            brand={brand}
            busy={busy === 'open'}
            onOpen={(payload, afterOpen) => run('open', () => openOrder(payload, afterOpen)).then((opened) => opened === true)}
            onClose={() => setAsking(false)}
          />
        ) : null}
        {approvalUi}
      </div>
    </TillContext.Provider>
  );
}

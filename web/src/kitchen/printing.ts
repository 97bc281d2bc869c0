// The board's printing: what this device may print for the kitchen, read at once and again on a
// configuration change, and the reprint of one ticket under its own busy guard.
import { useCallback, useEffect, useRef, useState } from 'react';

import { translate } from '../i18n/i18n';
import { onEvent } from '../platform/client';
import { readKitchenPrinting, reprintTicket, type BoardTicket, type KitchenPrinting } from '../printing/kitchen-tools';
import { kitchenNotice } from './notice';

export function useKitchenPrinting() {
  const [printing, setPrinting] = useState<KitchenPrinting | null>(null);
  const [printingTickets, setPrintingTickets] = useState<ReadonlySet<string>>(new Set());
  const guard = useRef(new Set<string>());
  useEffect(() => {
    let live = true;
    const read = () => void readKitchenPrinting().then((p) => live && setPrinting(p), () => undefined);
    read();
    const stop = onEvent('config.updated', read);
    return () => {
      live = false;
      stop();
    };
  }, []);
  const reprint = useCallback(async (ticket: BoardTicket) => {
    if (!printing || guard.current.has(ticket.id)) return;
    guard.current.add(ticket.id);
    setPrintingTickets(new Set(guard.current));
    const printed = await reprintTicket(printing, ticket).catch(() => false);
    guard.current.delete(ticket.id);
    setPrintingTickets(new Set(guard.current));
    if (printed) kitchenNotice('success', translate('corvanto.kds.ticket_printed'));
    else kitchenNotice('error', translate('corvanto.kds.ticket_print_failed'));
  }, [printing]);
  return { printing, printingTickets, reprint };
}

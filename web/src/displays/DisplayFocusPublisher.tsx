// Keeps the customer display on the till's current order: publishes the order id on every change
// while the order display is enabled, and clears it when the display is switched off or the till
// goes away, so that no display keeps a finished guest's order on screen.
import { useEffect, useRef } from 'react';

import { commands } from '../generated/bindings';
import { useDisplaySettings } from './settings';

export function DisplayFocusPublisher({ orderId }: { orderId: string | null }) {
  const { config } = useDisplaySettings();
  const enabled = config ? config.orderDisplay.enabled : null;
  const published = useRef<string | null>(null);
  const publishing = useRef(false);

  useEffect(() => {
    const publish = (id: string | null) => {
      published.current = id;
      commands.setDisplayFocus({ orderId: id }).then(
        (result) => result.status === 'error' && console.error('display focus publish failed', result.error),
        (failure: unknown) => console.error('display focus publish failed', failure),
      );
    };
    if (enabled === true) {
      publishing.current = true;
      publish(orderId);
    } else if (enabled === false && publishing.current) {
      publishing.current = false;
      publish(null);
    }
  }, [enabled, orderId]);

  useEffect(
    () => () => {
      if (published.current !== null) void commands.setDisplayFocus({ orderId: null }).catch(() => undefined);
    },
    [],
  );
  return null;
}

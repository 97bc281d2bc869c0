// A desk page's data kept current: read now, and again on each event of its family, each change of
// the venue's settings and each restart of the event stream (which may have missed some).
import { useEffect } from 'react';

import { onAnyEvent } from '../platform/client';

/** `family` is the events' type prefix, such as "purchasing.". */
export function useRereadOn(family: string, reread: () => void): void {
  useEffect(() => {
    reread();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith(family) || event.type === 'config.updated') reread();
    });
  }, [family, reread]);
}

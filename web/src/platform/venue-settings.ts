// A value read from the venue's settings when a screen mounts and again after every configuration
// change, so that screens follow a manager's edit without a reload.
import { useEffect, useState } from 'react';
import { onEvent } from './client';


/** The value `load` reads, kept up to date; `initial` until the first read. A failed read keeps what is shown. */
export function useVenueSettings<T>(load: () => Promise<T>, initial: T): T {
  const [value, setValue] = useState<T>(initial);
  useEffect(() => {
    let live = true;
    const read = () =>
      void load().then(
        (next) => live && setValue(() => next),
        () => undefined,
      );
    read();
    const stop = onEvent('config.updated', read, read);
    return () => {
      live = false;
      stop();
    };
    // The loader is taken once per mount: screens pass a module-level function.
  }, []);
  return value;
}

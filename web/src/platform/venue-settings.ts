// A value read from the venue's settings when a screen mounts and again after every configuration
// change, so that screens follow a manager's edit without a reload.
import { useEffect, useState } from 'react';
import { onEvent } from './client';


/** The value `load` reads, kept up to date; `initial` until the first read. A failed read keeps what is shown. */
export function useVenueSettings<T>(load: () => Promise<T>, initial: T): T {
  return useVenueSettingsRead(load, initial)[0];
}

/** As `useVenueSettings`, with whether the first read has ended (read or failed): a screen that acts
 * on the settings waits for that rather than acting on `initial`. */
export function useVenueSettingsRead<T>(load: () => Promise<T>, initial: T): [T, boolean] {
  const [value, setValue] = useState<T>(initial);
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    let live = true;
    const read = () =>
      void load()
        .then(
          (next) => live && setValue(() => next),
          () => undefined,
        )
        .finally(() => live && setSettled(true));
    read();
    const stop = onEvent('config.updated', read, read);
    return () => {
      live = false;
      stop();
    };
    // The loader is taken once per mount: screens pass a module-level function.
  }, []);
  return [value, settled];
}

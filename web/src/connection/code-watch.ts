// While a pairing code is shown, the clock it counts down by and whether the master still holds
// it, asked once a second. A device's pairing and an assistant's connection code both show one.
import { useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';

/** The time of the last tick; `onAlive` hears each answer for the code it was asked about. */
export function useCodeWatch(code: string | null, onAlive: (code: string, alive: boolean) => void): number {
  const [now, setNow] = useState(() => Date.now());
  const heard = useRef(onAlive);
  heard.current = onAlive;
  useEffect(() => {
    if (code === null) return;
    let live = true;
    const check = () => {
      setNow(Date.now());
      void commands.pairingCodeAlive({ code }).then(
        (result) => live && result.status === 'ok' && heard.current(code, result.data),
        () => undefined,
      );
    };
    check();
    const timer = window.setInterval(check, 1000);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [code]);
  return now;
}

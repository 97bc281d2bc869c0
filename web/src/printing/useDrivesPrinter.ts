// Whether this device drives a printer of a kind, for the screens' print buttons; null while read.
import { useEffect, useState } from 'react';

import { drivesPrinterOf } from './jobs';

export function useDrivesPrinter(kind: 'receipt' | 'report' | 'document'): boolean | null {
  const [drives, setDrives] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    drivesPrinterOf(kind).then(
      (answer) => live && setDrives(answer),
      () => live && setDrives(false),
    );
    return () => {
      live = false;
    };
  }, [kind]);
  return drives;
}

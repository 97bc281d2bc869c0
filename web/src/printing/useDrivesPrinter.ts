// Whether this device drives a printer of a kind, for the screens' print buttons; null while read.
import { useEffect, useState } from 'react';

import type { PrinterRecord } from './config';
import { printerOf, rollAndPagePrinters } from './jobs';

type Kind = 'receipt' | 'report' | 'document';

/** The printer of the kind this device drives: null when none, undefined while it is read. */
export function usePrinter(kind: Kind): PrinterRecord | null | undefined {
  const [printer, setPrinter] = useState<PrinterRecord | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    printerOf(kind).then(
      (answer) => live && setPrinter(answer),
      () => live && setPrinter(null),
    );
    return () => {
      live = false;
    };
  }, [kind]);
  return printer;
}

export function useDrivesPrinter(kind: Kind): boolean | null {
  const printer = usePrinter(kind);
  return printer === undefined ? null : printer !== null;
}

type Both = { roll: PrinterRecord | null; page: PrinterRecord | null };

/** The receipt and document printers this device drives, read together; undefined while read. */
export function useRollAndPagePrinters(): Both | undefined {
  const [printers, setPrinters] = useState<Both | undefined>(undefined);
  useEffect(() => {
    let live = true;
    rollAndPagePrinters().then(
      (answer) => live && setPrinters(answer),
      () => live && setPrinters({ roll: null, page: null }),
    );
    return () => {
      live = false;
    };
  }, []);
  return printers;
}

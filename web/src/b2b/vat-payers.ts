// Which tax numbers on the revenue-service screen belong to VAT payers, asked of the service's
// organisation look-up: a number of 9 or 11 digits is asked once at a time, a look-up that found a
// name is kept for the session, a failed one is asked again when the number is next shown.
import { useEffect, useState } from 'react';

import type { Organisation } from '../tax-documents/adapter';

export type TinLookup = (tin: string) => Promise<Organisation>;

const LOOKED_UP = /^(\d{9}|\d{11})$/;

export class VatPayerMarks {
  private readonly known = new Map<string, boolean>();
  private readonly asking = new Map<string, Promise<boolean | null>>();

  constructor(private readonly lookup: TinLookup) {}

  /** Whether the number's holder pays VAT; null when it is not asked or could not be told. */
  isVatPayer(tin: string): Promise<boolean | null> {
    if (!LOOKED_UP.test(tin)) return Promise.resolve(null);
    const held = this.known.get(tin);
    if (held !== undefined) return Promise.resolve(held);
    const under = this.asking.get(tin);
    if (under) return under;
    const asked = this.lookup(tin)
      .then((found) => {
        if (found.name.trim() === '') return null;
        this.known.set(tin, found.isVatPayer);
        return found.isVatPayer;
      }, () => null)
      .finally(() => this.asking.delete(tin));
    this.asking.set(tin, asked);
    return asked;
  }
}

/** The number as the screen shows it: "{tin} · VAT payer" once the service says so. */
export function useTinText(tin: string | null, marks: VatPayerMarks | null, label: (tin: string) => string): string | null {
  const [payer, setPayer] = useState(false);
  useEffect(() => {
    setPayer(false);
    if (!tin || !marks) return;
    let live = true;
    void marks.isVatPayer(tin).then((is) => live && setPayer(is === true));
    return () => {
      live = false;
    };
  }, [tin, marks]);
  if (!tin) return null;
  return payer ? label(tin) : tin;
}

let session: { account: string; marks: VatPayerMarks } | null = null;

/** This window's marks for the account's look-ups, kept while the account stays the same. */
export function vatPayerMarks(account: string, lookup: TinLookup): VatPayerMarks {
  if (session?.account !== account) session = { account, marks: new VatPayerMarks(lookup) };
  return session.marks;
}

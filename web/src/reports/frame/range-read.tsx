// A report's read of its date range, and what the tab shows when that read failed.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import type { Envelope } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import type { DateRange } from './ranges';

export type Span = { from: string; to: string };

/** The answer's data, or 'failed' when it was refused or never came. */
export const settled = <T,>(read: Promise<Envelope<T>>): Promise<T | 'failed'> => read.then((r) => (r.status === 'ok' ? r.data : 'failed'), () => 'failed');

/** The answer's data, or undefined: for what a report can do without, such as the money stamps. */
export const optional = <T,>(read: Promise<Envelope<T>>): Promise<T | undefined> => read.then((r) => (r.status === 'ok' ? r.data : undefined), () => undefined);

/**
 * What `read` answers for the range, read again whenever the range changes (a range not yet whole
 * reads nothing); null until the first answer. An answer for a range already left is dropped, so
 * a slow read cannot overwrite a newer one.
 */
export function useRangeRead<T>(range: DateRange, read: (span: Span) => Promise<T>): T | null {
  const [answer, setAnswer] = useState<T | null>(null);
  const reader = useRef(read);
  reader.current = read;
  useEffect(() => {
    if (!range.from || !range.to) return;
    let live = true;
    void reader.current({ from: range.from, to: range.to }).then((got) => live && setAnswer(() => got));
    return () => {
      live = false;
    };
  }, [range.from, range.to]);
  return answer;
}

/** A tab whose read failed: its bar, then the notice where its figures would be. */
export function ReadFailed({ className, bar }: { className: string; bar: ReactNode }) {
  const { t } = useT();
  return (
    <div className={className}>
      {bar}
      <p role="alert" className="reports-notice reports-notice--danger">{t('corvanto.reports.load_failed')}</p>
    </div>
  );
}

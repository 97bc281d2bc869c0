import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';

/**
 * Today's business date as the master's business clock has it, read once on mount: null until it
 * answers (or when it cannot). The calendar date is not it: before the roll-over hour the business
 * day is still yesterday's.
 */
export function useTodayBusinessDate(): string | null {
  const [today, setToday] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    commands.getBusinessDate().then(
      (result) => live && result.status === 'ok' && setToday(result.data),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return today;
}

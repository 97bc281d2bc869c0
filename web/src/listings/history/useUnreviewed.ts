// The number of a listing's deductions nobody has reviewed yet, for the page's navigation: read
// as the listing page opens, and again once the Deductions page marks them.
import { useCallback, useEffect, useState } from 'react';

import { readListingDeductions } from './DeductionsPage';
import { unreviewedCount } from './deductions';

export function useUnreviewedDeductions(listingId: string): { count: number | null; recount: () => void } {
  const [count, setCount] = useState<number | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    // A failed read shows no count: the deductions are unknown, not zero, and the page says so.
    readListingDeductions(listingId).then(
      (r) => live && setCount(unreviewedCount(r.deductions.adjustments, r.reviewed)),
      () => live && setCount(null),
    );
    return () => {
      live = false;
    };
  }, [listingId, attempt]);
  return { count, recount: useCallback(() => setAttempt((n) => n + 1), []) };
}

// The refusal of a replayed offline order for the order the till shows, at the top of its side
// panel until staff dismiss it.
import type { OfflineOrders } from './useOfflineOrders';
import { refusalOf } from './useOfflineOrders';
import { ReplayRefusalView } from './ReplayRefusalView';

export function ShownOrderRefusal({ offline, orderId }: { offline: OfflineOrders; orderId: string | null | undefined }) {
  const row = refusalOf(offline.views, orderId);
  if (!row) return null;
  return <ReplayRefusalView view={row} onDismiss={() => void offline.dismiss(row.localOrderId)} />;
}

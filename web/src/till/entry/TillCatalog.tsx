// The catalog as the till's frame shows it: the frame's order, submission, addition chain and
// toasts handed to the catalog panel.
import { useMemo } from 'react';

import { CatalogPanel } from '../catalog/CatalogPanel';
import { useTill } from '../../order/context';
import { showToast } from '../../platform/toasts';
import type { EntryFrame } from './frame';

export function TillCatalog() {
  const till = useTill();
  const frame: EntryFrame = useMemo(
    () => ({
      order: till.order,
      offlineOrder: till.offlineOrder,
      submit: till.submit,
      enqueueAdd: (name, task) => till.enqueueAdd(name, () => task()),
      refreshOrder: (orderId) => till.refreshOrder(orderId),
      latestOrder: till.latestRecord,
      notify: (toast) => showToast({ tone: toast.tone, title: toast.title, action: toast.action }),
      openNewOrder: () => void till.ensureOrder(),
      setBrand: till.setBrand,
      noteBlocks: till.settings.noteBlocks,
      addingCourse: till.addingCourse,
    }),
    [till],
  );
  return <CatalogPanel frame={frame} />;
}

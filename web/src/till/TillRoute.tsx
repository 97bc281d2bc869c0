// What the root route shows on this device: the till when its jobs include taking orders, the
// stock pages for a stock-only device at a venue with inventory on, else a word on why nothing is here.
import { useEffect, useState, type ReactNode } from 'react';
import { Navigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { readSettingOrNull } from '../platform/client';
import { useStaffState } from '../staff/state';

/** `jobs` are the device's jobs as its policy gives them (every job but "intake" without one). */
export function TillRoute({ jobs, till }: { jobs: readonly string[]; till: ReactNode }) {
  const { t } = useT();
  const { permissions } = useStaffState();
  const stockJobs = !jobs.includes('orders') && (jobs.includes('count') || jobs.includes('receive'));
  const [inventory, setInventory] = useState<boolean | null>(null);
  useEffect(() => {
    if (!stockJobs) return;
    let live = true;
    void readSettingOrNull('inventory.enabled').then((on) => live && setInventory(on === true));
    return () => {
      live = false;
    };
  }, [stockJobs]);

  if (jobs.includes('orders')) return <>{till}</>;
  if (stockJobs && inventory === null) return null;
  if (stockJobs && inventory && permissions?.includes('inventory.read')) return <Navigate to="/inventory" replace />;
  return (
    <div className="till__placeholder">
      <h1>{t('corvanto.phone.home_empty_title')}</h1>
      <p>{t(stockJobs && !inventory ? 'corvanto.phone.home_empty_module_body' : 'corvanto.phone.home_empty_body')}</p>
    </div>
  );
}

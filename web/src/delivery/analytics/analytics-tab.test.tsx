import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { staffState } from '../../staff/state';
import { installStandIn, storedJsonReads } from '../../testing/bridge';
import { mount, settle, settleUntil } from '../../testing/dom';
import { platformOrderRow } from '../../testing/platform-report';
import { AnalyticsTab } from './AnalyticsTab';

afterEach(() => {
  staffState.logout();
  setTransport(undefined);
});

const TERMS = JSON.stringify({ 'v1::wolt': [{ from: '2026-01-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 2000, perOrderMinor: 0, pickupRateBp: 1500 }] });

async function open(permissions: string[], orders: (args: Record<string, unknown>) => unknown, stored: Record<string, string> = { 'intake.commissionTerms': TERMS }) {
  const standIn = installStandIn({
    get_permissions: () => permissions,
    get_business_date: () => '2026-03-02',
    report_platform_orders: orders,
    report_platform_items: () => [],
    read_settings: storedJsonReads(stored),
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  await staffState.refreshPermissions();
  const view = await mount(<AnalyticsTab />);
  await settle();
  return { view, standIn };
}

describe('the analytics tab', () => {
  it('is for managers: without reports.read it reads no report', async () => {
    const { view, standIn } = await open(['order.write'], () => []);
    expect(view.container.textContent).toBe('Reports are for managers — ask one to sign in.');
    expect(standIn.calls.some((c) => c.cmd.startsWith('report_platform'))).toBe(false);
    await view.unmount();
  });

  it('blocks the figures when a report read fails', async () => {
    const { view } = await open(['reports.read'], () => {
      throw new Error('down');
    });
    await settleUntil(() => view.container.textContent?.includes('Could not load this report') ?? false, 'the failure');
    expect(view.container.textContent).not.toContain('Platforms side by side');
    await view.unmount();
  });

  // The figures are asked before the worker has read the answer: one it cannot read fails them
  // all the same, rather than leaving the tab loading.
  it('blocks the figures when a report answer cannot be read', async () => {
    const { view } = await open(['reports.read'], () => 'not a list of orders');
    await settleUntil(() => view.container.textContent?.includes('Could not load this report') ?? false, 'the failure');
    expect(view.container.textContent).not.toContain('Platforms side by side');
    await view.unmount();
  });

  it('estimates a take-away sale under the listing\'s terms', async () => {
    const { view } = await open(['reports.read'], () => [platformOrderRow({ orderType: 'take_away', itemsTotalMinor: 2000 })]);
    await settleUntil(() => view.container.textContent?.includes('Estimated cost') ?? false, 'the costs card');
    const costs = view.container.querySelector('[aria-label="≈ What each platform costs"]');
    const cells = [...(costs?.querySelectorAll('tr') ?? [])].map((tr) => tr.textContent ?? '');
    expect(cells.find((c) => c.startsWith('Commission'))).toMatch(/≈ .*3[.,]00/);
    expect(cells.find((c) => c.startsWith('Estimated cost'))).toMatch(/≈ .*3[.,]60/);
    expect(view.container.textContent).toContain('1 sold of 1 offers');
    await view.unmount();
  });

  it('takes the range\'s orders out of the declared campaigns\' wider read, by business date', async () => {
    const campaigns = JSON.stringify([{ id: 'c1', listingKey: 'v1::wolt', from: '2026-03-01', to: '2026-03-01', weekdays: [], description: 'Weekend' }]);
    const { view, standIn } = await open(['reports.read'], () => [
      platformOrderRow({ businessDate: '2026-02-10', localOrderId: 'o0' }), platformOrderRow({ businessDate: '2026-03-02' }),
    ], { 'intake.campaigns': campaigns });
    await settleUntil(() => view.container.textContent?.includes('Platforms side by side') ?? false, 'the figures');
    expect(view.container.textContent).toContain('1 sold of 1 offers');
    const reads = standIn.calls.filter((c) => c.cmd === 'report_platform_orders');
    expect(reads.map((c) => [c.args.from, c.args.to])).toEqual([['2026-02-01', '2026-03-02']]);
    await view.unmount();
  });
});

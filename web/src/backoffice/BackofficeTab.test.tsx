// Settings → Backoffice opened read-only, on a stand-in bridge: someone who may
// look at the pairing but not act on it sees the connection and every action disabled, on a paired
// venue and on one not paired yet; the same tab opened to act has the same actions enabled, and
// "Build & push today" answers for the day it built even where the back end's worker pushed it.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { CloseQueueRow } from '../generated/records';
import { setTransport } from '../ipc';
import { dismissAllToasts, shownToasts } from '../platform/toasts';
import { installStandIn, storedJsonReads, type Handler } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { BackofficeTab } from './BackofficeTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  dismissAllToasts();
});

const SETTINGS: Record<string, string> = {
  'venue.name': 'Café Rosa',
  'catalog.local.preserved': JSON.stringify({ savedAt: '2026-12-01T00:00:00Z', catalog: { brands: [{ brand: 'house', sections: [] }] } }),
};
const status = (paired: boolean) => ({
  paired, host: paired ? 'bo.example' : null, loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null,
  apiVersion: '2.0', capabilities: paired ? { customers: {}, catalogImport: {} } : {}, purchasingScope: null,
});
const closeRow: CloseQueueRow = { businessDate: '2026-12-30', revision: 1, payload: '{}', status: 'pending', attempts: 1, lastError: null, warnings: null, pushedAt: null };

async function open(paired: boolean, readOnly: boolean, more: Record<string, Handler> = {}) {
  const b = installStandIn({
    backoffice_status: () => status(paired),
    close_queue_list: () => [closeRow],
    get_staff: () => [],
    read_settings: storedJsonReads(SETTINGS, { 'customers.enabled': true, 'venue.name': SETTINGS['venue.name'] }),
    ...more,
  });
  view = await mount(<BackofficeTab readOnly={readOnly} />);
  return b;
}

const buttons = () => [...document.querySelectorAll('button')];
const named = (label: string) => buttons().find((b) => b.textContent?.trim() === label);
const controls = () => [...document.querySelectorAll<HTMLButtonElement | HTMLSelectElement | HTMLInputElement>('button, select, input')];

describe('the backoffice tab opened read-only', () => {
  it.each([
    ['read-only', true],
    ['to act', false],
  ])('paired, opened %s', async (_how, readOnly) => {
    await open(true, readOnly);
    // Every section is there before anything is judged: the switches, the own catalog, the closes.
    await settleUntil(() => !!named('Re-push') && !!named('Send the catalog to the backoffice') && !!document.querySelector('[role="switch"], input[type="checkbox"]'), 'the whole tab');
    const labels = ['Sync all', 'Re-pair with a new code…', 'Disconnect backoffice', 'Send the catalog to the backoffice', 'Build & push today', 'Re-push'];
    for (const label of labels) expect(named(label)?.disabled, label).toBe(readOnly);
    if (readOnly) expect(controls().filter((c) => !c.disabled).map((c) => c.outerHTML)).toEqual([]);
    // What the tab shows is the same either way.
    expect(document.body.textContent).toContain('Café Rosa');
    expect(document.body.textContent).toContain('2026-12-30');
  });

  it.each([
    ['read-only', true],
    ['to act', false],
  ])('not paired, opened %s', async (_how, readOnly) => {
    await open(false, readOnly);
    await settleUntil(() => !!named('Connect a backoffice…'), 'the standalone view');
    expect(named('Connect a backoffice…')?.disabled).toBe(readOnly);
  });
});

describe('build & push today', () => {
  const TODAY = '2026-12-31';
  it.each([
    // The back end's worker pushed the day between the build and the tab's run, which names nothing.
    ['the worker pushed it first', { ...closeRow, businessDate: TODAY, status: 'pushed', attempts: 1 }, 'success', `Close ${TODAY} synced`],
    ['the worker had it refused', { ...closeRow, businessDate: TODAY, status: 'rejected', lastError: 'PERIOD_CLOSED: locked' }, 'error', `Close ${TODAY} needs a manager`],
  ])('answers for the day it built when %s', async (_when, today, tone, title) => {
    let queue = [closeRow];
    const b = await open(true, false, {
      backoffice_build_close: () => { queue = [today, closeRow]; return TODAY; },
      backoffice_push_closes: () => ({ pushed: [], rejected: [], retrying: [] }),
      close_queue_list: () => queue,
      get_device_profile: () => null,
    });
    await settleUntil(() => named('Build & push today')?.disabled === false, 'the tab');
    await act(async () => named('Build & push today')?.click());
    await settleUntil(() => shownToasts().length > 0, 'the answer');
    expect(shownToasts().map((toast) => [toast.tone, toast.title])).toEqual([[tone, title]]);
    expect(b.callsOf('backoffice_build_close')).toEqual([{ businessDate: null }]);
  });
});

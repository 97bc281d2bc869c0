// The Modules tab opened by a tap that has already read its states: it comes in with its cards in
// its first commit, and what a switch changes is read afresh, never taken from the tap's reads.
import { act, Profiler } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { ModulesTab, warmModulesTab } from './ModulesTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const PAGES = new Set(['modules', 'customers']);

/** A venue in France with customers off; a written setting is read back as written. */
function venue() {
  const values = new Map<string, unknown>([['venue.country', 'FR'], ['venue.currency', 'EUR'], ['customers.enabled', false], ['catalog.languages', []]]);
  return installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, values.has(key) ? values.get(key) : null])),
    set_venue_config: ({ entries }) => {
      for (const [key, text] of entries as [string, string][]) values.set(key, JSON.parse(text));
      return [];
    },
    lan_settings: () => ({ enabled: false, advertise: false, port: 7070 }),
    list_devices: () => [],
    secret_is_set: () => false,
  });
}

const customers = () => document.querySelector<HTMLInputElement>('article[aria-label="Customers"] input[role="switch"]');

describe('the Modules tab opened with its reads in', () => {
  it('commits once, with every card, and reads nothing on its mount', async () => {
    const bridge = venue();
    await warmModulesTab();
    const asked = bridge.calls.length;
    const commits: string[] = [];
    view = await mount(
      <Profiler id="modules" onRender={(_id, phase) => commits.push(`${phase}:${document.querySelectorAll('.modules-card').length}`)}>
        <ModulesTab pages={PAGES} />
      </Profiler>,
    );
    expect(commits[0]).toMatch(/^mount:[1-9]/);
    expect(commits).toHaveLength(1);
    expect(customers()?.checked).toBe(false);
    expect(bridge.calls.slice(asked).map((c) => c.cmd)).toEqual([]);
  });

  it('a switch turned right after reads the states again, not the tap’s copy', async () => {
    const bridge = venue();
    await warmModulesTab();
    view = await mount(<ModulesTab pages={PAGES} />);
    const reads = bridge.callsOf('read_settings').length;
    await act(async () => customers()?.click());
    await settleUntil(() => customers()?.checked === true && !customers()?.disabled, 'the switch on');
    expect(bridge.callsOf('read_settings').length).toBeGreaterThan(reads);
  });
});

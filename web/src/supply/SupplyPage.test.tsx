// The supply page against a stand-in bridge: what it says for the stored settings, and that only
// the master leads to the settings tabs.
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { SupplyPage } from './SupplyPage';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

// The settings come as the engine reads them (the city trimmed).
async function page(stored: { on: boolean; city?: string; country?: string }, master: boolean): Promise<HTMLElement> {
  const read: Record<string, unknown> = { 'supply.enabled': stored.on, 'supply.city': stored.city ?? '', 'venue.country': stored.country ?? null };
  installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, read[String(key)] ?? null])),
    get_permissions: () => ['venue.write'],
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><SupplyPage master={master} /></MemoryRouter>);
  const container = view.container;
  await settleUntil(() => /Suppliers for this venue|switched off/.test(container.textContent ?? ''), 'the page');
  return container;
}

const buttons = (container: HTMLElement) => [...container.querySelectorAll('button')].map((b) => b.textContent);

describe('the supply page', () => {
  it('names the place and leads to the settings on the master', async () => {
    const shown = await page({ on: true, city: 'Berlin', country: 'de' }, true);
    expect(shown.textContent).toContain('Berlin, Germany');
    expect(shown.textContent).toContain('No suppliers are available yet.');
    expect(buttons(shown)).toEqual(['Open Supply settings']);
  });

  it('keeps the texts and shows no button to the settings on another device', async () => {
    const shown = await page({ on: true, city: '', country: 'AUT' }, false);
    expect(shown.textContent).toContain('AUT');
    expect(shown.textContent).toContain('Add your city to show which area suppliers would serve.');
    expect(buttons(shown)).toEqual([]);
  });

  it('is off while the switch is', async () => {
    const shown = await page({ on: false, city: 'Berlin' }, true);
    expect(shown.textContent).toContain('Supply is switched off for this venue.');
    expect(buttons(shown)).toEqual(['Open Supply settings']);
  });
});

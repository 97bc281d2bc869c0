import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn, type Handler } from '../testing/bridge';
import { mount, type Mounted } from '../testing/dom';
import { MENU_DOC } from './fixtures';
import { KioskScreen } from './KioskScreen';

const CONFIG = {
  enabled: true, payment: 'counter', orderTypes: ['take_away'], sendAtConfirm: false, maxOpenUnpaid: 5, idleSeconds: 90,
  idleWarning: { enabled: true, seconds: 15 }, attractText: {}, hours: [], hidden: { categories: [], items: [] }, featured: [],
  suggestions: [], collections: [], collectionsOnly: false, displayScale: { percent: 100, devices: {} },
  screensaver: { mode: 'off', overlay: 'skin', imageSeconds: null }, idleImage: null, tileSize: 'large', firstLanguage: null,
};

function kiosk(extra: Record<string, Handler> = {}) {
  return installStandIn({
    lan_status: () => 'live',
    get_kiosk_config: () => CONFIG,
    read_settings: () => ({ 'catalog.languages': ['en'], brands: [{ slug: 'main', name: 'Main' }] }),
    get_catalog: () => JSON.stringify(MENU_DOC),
    get_kiosk_pause: () => null,
    get_business_date: () => '2026-12-28',
    kiosk_lock_engage: () => null,
    get_device_profile: () => ({ role: 'kiosk', deviceId: 'k1' }),
    images_get_many: () => [],
    ...extra,
  });
}

let view: Mounted | null = null;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  // The built-in films are not fetched in a page test.
  vi.stubGlobal('fetch', () => Promise.reject(new Error('no network')));
});
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
async function until(wanted: () => boolean, what: string) {
  for (let i = 0; i < 200 && !wanted(); i++) await advance(10);
  if (!wanted()) throw new Error(`never: ${what}; shown: ${text()}`);
}
const nameOf = (b: HTMLElement) => {
  const by = b.getAttribute('aria-labelledby');
  return b.getAttribute('aria-label') ?? (by ? document.getElementById(by)?.textContent : null) ?? b.textContent;
};
const button = (name: string) => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => nameOf(b) === name);
async function press(name: string) {
  const found = button(name);
  if (!found) throw new Error(`no button ${name}; shown: ${text()}`);
  await act(async () => {
    found.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    found.click();
  });
}

describe('the kiosk screen', () => {
  it('warns 75 s into an idle basket, re-arms on Keep ordering, and clears back to the welcome', async () => {
    kiosk();
    view = await mount(<KioskScreen deviceId="k1" />);
    await until(() => text().includes('Start your order'), 'the welcome');
    await press('Start your order');
    await until(() => text().includes('What would you like?'), 'the menu');
    await advance(74_000);
    expect(text()).not.toContain('Still ordering?');
    await advance(1_000);
    expect(text()).toContain('Still ordering?');
    expect(text()).toContain('Your basket clears in 15 seconds.');
    await press('Keep ordering');
    expect(text()).not.toContain('Still ordering?');
    await advance(89_000);
    expect(text()).toContain('Your basket clears in 1 second.');
    await advance(1_000);
    await until(() => text().includes('Start your order'), 'the welcome again');
  });

  it('sends the guest to the counter for 15 s when the master cannot be reached, then welcomes the next', async () => {
    kiosk({ submit_command: () => Promise.reject({ kind: 'internal', message: 'the master cannot be reached' }) });
    view = await mount(<KioskScreen deviceId="k1" />);
    await until(() => text().includes('Start your order'), 'the welcome');
    await press('Start your order');
    await until(() => !!button('Drinks'), 'the drinks');
    await press('Drinks');
    await until(() => !!button('Water'), 'the water tile');
    await press('Water');
    await until(() => !!view?.container.querySelector('[data-kiosk="sheet-add"]'), 'the sheet');
    await act(async () => view!.container.querySelector<HTMLButtonElement>('[data-kiosk="sheet-add"]')!.click());
    await press('Review order');
    await press('Confirm order');
    await until(() => text().includes('Please order at the counter'), 'the counter frame');
    expect(view.container.querySelector('[data-kiosk="screen"]')?.getAttribute('data-phase')).toBe('counter');
    await advance(14_000);
    expect(text()).toContain('Please order at the counter');
    await advance(1_000);
    await until(() => text().includes('Start your order'), 'the welcome after the hold');
  });

  it('opens on the day a changed rollover hour makes, without waiting for its 30 s look', async () => {
    // Open on Tuesdays only; at 03:00 UTC on a Tuesday, a day starting at 06:00 is still Monday.
    vi.setSystemTime(new Date('2026-12-29T03:00:00Z'));
    let hour = 6;
    kiosk({
      get_kiosk_config: () => ({ ...CONFIG, hours: [{ day: 1, openMinute: 0, closeMinute: 0 }] }),
      get_business_date: () => new Date(Date.now() - hour * 3_600_000).toISOString().slice(0, 10),
    });
    view = await mount(<KioskScreen deviceId="k1" />);
    await until(() => text().includes('Ordering here opens tomorrow at 00:00'), 'the closed welcome');
    await advance(5_000);
    hour = 0;
    await act(async () => deliver('corvanto://event', { type: 'config.updated', payload: { keys: ['businessDate.rolloverHour'] } }));
    await until(() => text().includes('Start your order'), 'the open welcome');
  });
});

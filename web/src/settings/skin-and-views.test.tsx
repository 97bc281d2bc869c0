// The Skin tab and the catalog-view picker against a stand-in bridge.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { dismissToast, shownToasts } from '../platform/toasts';
import { selectableSkins, skinLabel } from '../skin/skin';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { AppearanceTab } from './AppearanceTab';
import { CatalogViewPicker, type CatalogViewChoice } from '../ui/CatalogViewPicker';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetStaffState();
  for (const toast of shownToasts()) dismissToast(toast.id);
});

/** The venue's two appearance settings, a signed-in person holding `permissions`, and writes refused while `refuse` says so. */
async function venue(stored: { skin?: string; signature?: string }, permissions: string[], refuse = false, managed: boolean | null = false) {
  const values = new Map<string, string>(Object.entries({ 'appearance.skin': stored.skin ?? '', 'appearance.signature': stored.signature ?? '' }));
  const bridge = installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, values.get(key) || null])),
    get_permissions: () => permissions,
    set_venue_config_as: ({ entries }) => {
      if (refuse) throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'the signature could not be stored', permission: null } };
      for (const [key, value] of entries as [string, string][]) values.set(key, value);
      return [];
    },
  });
  staffState.login({ id: 's1', name: 'Nino', role: 'owner', active: true, hasPin: true });
  await staffState.refreshPermissions();
  view = await mount(<AppearanceTab master managed={managed} />);
  await settleUntil(() => document.querySelector('select') !== null, 'the skin select');
  return { bridge, values };
}

const select = () => document.querySelector('select')!;
const signature = () => document.querySelector<HTMLInputElement>('input[role="switch"]')!;

describe('the Skin tab', { timeout: 30_000 }, () => {
  it('lists the selectable skins, and a stored skin that is not one of them as well', async () => {
    await venue({}, ['venue.write']);
    expect([...select().options].map((o) => o.value)).toEqual([...selectableSkins]);
    await view?.unmount();
    await venue({ skin: 'served-by-backoffice' }, ['venue.write']);
    expect([...select().options].map((o) => o.value)).toEqual([...selectableSkins, 'served-by-backoffice']);
    expect(select().value).toBe('served-by-backoffice');
    expect([...select().options].map((o) => o.textContent)).toEqual([...selectableSkins, 'served-by-backoffice'].map(skinLabel));
  });

  it.each([
    ['paired with a back office', true, true, true],
    ['its pairing not read yet', null, true, false],
    ['not paired', false, false, false],
  ])('on a venue %s, the skin is held and says who sets it as it should', async (_, managed, held, said) => {
    await venue({ skin: 'served-by-backoffice' }, ['venue.write'], false, managed);
    expect([select().disabled, signature().disabled]).toEqual([held, false]);
    expect(document.body.textContent?.includes("The backoffice sets the venue's skin while connected — disconnect to change it.")).toBe(said);
  });

  it('holds both controls for a person without venue.write', async () => {
    await venue({}, ['order.write']);
    expect([select().disabled, signature().disabled]).toEqual([true, true]);
  });

  it('the signature switch stores "off" and then the empty text, as the person signed in', async () => {
    const { bridge, values } = await venue({}, ['venue.write']);
    expect(signature().checked).toBe(true);
    await act(async () => signature().click());
    await settle();
    expect(values.get('appearance.signature')).toBe('off');
    expect(signature().checked).toBe(false);
    await act(async () => signature().click());
    await settle();
    expect(values.get('appearance.signature')).toBe('');
    expect(bridge.callsOf('set_venue_config_as').map((c) => c.actorStaffId)).toEqual(['s1', 's1']);
  });

  it('a refused write turns the switch back and shows why', async () => {
    const { values } = await venue({}, ['venue.write'], true);
    await act(async () => signature().click());
    await settleUntil(() => shownToasts().length > 0, 'the error toast');
    expect(signature().checked).toBe(true);
    expect(values.get('appearance.signature')).toBe('');
    expect(shownToasts().map((toast) => [toast.tone, toast.title])).toEqual([['error', 'Your account is not allowed to do that. — the signature could not be stored']]);
  });
});

describe('the catalog-view picker', () => {
  const radios = () => [...document.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
  const count = (selector: string) => document.querySelectorAll(selector).length;
  it('with the venue choice: its line, six cards, twelve tiles and six rows; a chosen view explained under it', async () => {
    let chosen: CatalogViewChoice = 'venue';
    const render = () => <CatalogViewPicker value={chosen} withVenue label="Catalog" onChange={(next) => (chosen = next)} />;
    view = await mount(render());
    expect(radios().map((r) => r.getAttribute('aria-label'))).toEqual(['Venue setting', 'Cards with photos', 'Compact', 'List']);
    expect(document.querySelector('.catalog-sketch--venue')?.textContent).toBe('Follows Settings → Orders');
    expect([count('.catalog-sketch__card'), count('.catalog-sketch__tile'), count('.catalog-sketch__row')]).toEqual([6, 12, 6]);
    expect(document.querySelector('[role="note"]')).toBeNull();
    await act(async () => radios()[2]!.click());
    expect(chosen).toBe('compact');
    await view.unmount();
    view = await mount(render());
    expect(radios().map((r) => r.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true', 'false']);
    expect(document.querySelector('[role="note"]')?.textContent).toBe('No photos and tighter tiles, so about three times as many items fit on screen.');
  });

  it('without the venue choice offers the three views', async () => {
    view = await mount(<CatalogViewPicker value="list" withVenue={false} label="Catalog" onChange={() => undefined} />);
    expect(radios().map((r) => r.getAttribute('aria-label'))).toEqual(['Cards with photos', 'Compact', 'List']);
    expect(document.querySelector('[role="note"]')?.textContent).toBe('One row per item, read by name rather than by picture. Best for a long catalog.');
  });
});

// The revenue-service tab checks a saved account the service could not be asked about: when the
// tab opens (once per service user) and when the window is live again; never one whose last
// check failed, nor while the documents are off.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { FakeRevenueService } from '../tax-documents/testing/fake-service';
import type { HttpRequest } from '../tax-documents/service';
import { deliver } from '../events';
import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { B2bTab } from '../b2b/B2bTab';
import { SaveBar } from './SaveBar';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  resetSectionStore();
  setTransport(undefined);
});

const SU = 'venue:405000111';

async function open(kept: Record<string, unknown>, on = true, prepare: (fake: FakeRevenueService) => void = () => undefined) {
  const fake = new FakeRevenueService();
  prepare(fake);
  const bridge = installStandIn(
    {
      get_permissions: () => ['fiscal.write'],
      read_settings: () => ({ 'b2b.enabled': on, 'venue.country': 'GE', 'venue.currency': 'GEL', 'venue.legalEntity': { companyId: '405000111' } }),
      secret_is_set: () => true,
      set_secret: () => null,
      b2b_http: ({ request }) => fake.http(request as HttpRequest),
    },
    kept,
  );
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<B2bTab readOnly={false} />);
  await settle();
  return { bridge, fake };
}

const asked = (fake: FakeRevenueService) => fake.calls.filter((c) => c === 'chek_service_user').length;

describe('the revenue-service tab’s own check', () => {
  it('checks a saved, unchecked account on opening, once per user, and again when the window is live', async () => {
    const { bridge, fake } = await open({ b2b_account: { su: SU, unId: '', tin: '' }, b2b_test_result: { ok: null, line: 'Saved, not checked' } });
    await settleUntil(() => (view?.container.textContent ?? '').includes('Accepted · TIN 405000111 · invoices OK'), 'the check');
    expect(bridge.store.get('b2b_account')).toEqual({ su: SU, unId: '555', tin: '405000111' });
    expect(asked(fake)).toBe(1);
    // Complete now: being live again asks nothing more.
    await act(async () => deliver('corvanto://status', 'live'));
    await settle();
    expect(asked(fake)).toBe(1);
  });

  it.each([
    ['whose last check failed', { b2b_account: { su: 'other:405000111', unId: '', tin: '' }, b2b_test_result: { ok: false, line: 'Refused' } }, true],
    ['while the documents are off', { b2b_account: { su: 'off:405000111', unId: '', tin: '' } }, false],
    ['that is complete', { b2b_account: { su: 'done:405000111', unId: '555', tin: '405000111' } }, true],
  ])('asks nothing for an account %s', async (_what, kept, on) => {
    const { fake } = await open(kept, on);
    await act(async () => deliver('corvanto://status', 'live'));
    await settle();
    expect(asked(fake)).toBe(0);
  });

  it('checks again when the window is live after the service could not be reached', async () => {
    const { fake } = await open({ b2b_account: { su: 'later:405000111', unId: '', tin: '' } }, true, (f) => {
      f.serviceUser = 'later:405000111';
      f.httpStatus = 503;
    });
    const text = () => view?.container.textContent ?? '';
    await settleUntil(() => text().includes('Saved, not checked: the Revenue Service could not be reached (HTTP 503)'), 'the unreachable line');
    expect(asked(fake)).toBe(0);
    await act(async () => deliver('corvanto://status', 'live'));
    await settleUntil(() => text().includes('Accepted · TIN 405000111'), 'the check when live');
    expect(asked(fake)).toBe(1);
  });
});

describe('the waybill defaults', () => {
  it('are a draft the save bar writes once, trimmed, and a switch written meanwhile keeps it', async () => {
    const stored: Record<string, unknown> = { 'b2b.enabled': true, 'b2b.inRail': false, 'venue.country': 'GE', 'venue.currency': 'GEL', 'b2b.waybillDefaults': { waybillType: 3, transId: 3, startAddress: 'Rustaveli 1' } };
    const bridge = installStandIn({
      get_permissions: () => ['fiscal.write'],
      read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, stored[key] ?? null])),
      secret_is_set: () => false,
      set_venue_config_as: ({ entries }) => {
        for (const [key, text] of entries as [string, string][]) stored[key] = JSON.parse(text);
        return [];
      },
    });
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    sectionStore.setActiveTab('b2b');
    view = await mount(<><B2bTab readOnly={false} /><SaveBar /></>);
    await settleUntil(() => document.body.textContent?.includes('Waybill defaults') === true, 'the tab');
    const written = () => bridge.callsOf('set_venue_config_as').flatMap((c) => (c.entries as [string, string][]).map(([key]) => key));
    const field = (name: string) => [...document.querySelectorAll('label')].find((l) => l.textContent === name)?.htmlFor ?? '';
    const transport = document.getElementById(field('Transport')) as HTMLSelectElement | null;
    const start = document.getElementById(field('Goods leave from')) as HTMLInputElement | null;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')?.set?.call(transport, '1');
      transport?.dispatchEvent(new Event('change', { bubbles: true }));
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(start, '  Aghmashenebeli 5 ');
      start?.dispatchEvent(new Event('input', { bubbles: true }));
      start?.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
    });
    await settle();
    expect(written()).toEqual([]);
    expect(document.body.textContent).toContain('Unsaved changes');

    const rail = [...document.querySelectorAll<HTMLInputElement>('input[role="switch"]')].find((i) => i.closest('label')?.textContent?.startsWith('Show the revenue-service screen'));
    await act(async () => rail?.click());
    await settleUntil(() => written().length === 1, 'the switch written');
    await settle();
    expect(written()).toEqual(['b2b.inRail']);
    expect(start?.value).toBe('  Aghmashenebeli 5 ');

    const save = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Save');
    await act(async () => save?.click());
    await settleUntil(() => written().length === 2, 'the defaults written');
    expect(written()).toEqual(['b2b.inRail', 'b2b.waybillDefaults']);
    expect(stored['b2b.waybillDefaults']).toEqual({ waybillType: 3, transId: 1, startAddress: 'Aghmashenebeli 5' });
    await settle();
    expect(document.body.textContent).toContain('Everything saved.');
  });
});

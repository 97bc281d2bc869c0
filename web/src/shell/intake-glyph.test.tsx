import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router-dom';
import { intakeBoard, resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import { setTransport } from '../ipc';
import { mount } from '../testing/dom';
import { ALARM_AFTER_MS, IntakeGlyph } from './IntakeGlyph';

const T0 = Date.parse('2026-03-14T12:00:00Z');

describe('the intake glyph', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    resetIntakeBoard();
    // No settings stored, and no events.
    setTransport(async (cmd) => (cmd === 'read_settings' ? {} : null));
  });
  afterEach(() => {
    vi.useRealTimers();
    setTransport(undefined);
  });

  const advance = (ms: number) => act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

  it('pulses and chimes after 30 s down, at most every 30 s, and not while snoozed', async () => {
    updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'reconnecting' } }));
    const view = await mount(<MemoryRouter><IntakeGlyph /></MemoryRouter>);
    const button = () => view.container.querySelector('button')!;
    await advance(ALARM_AFTER_MS - 5_000);
    expect(button().className).not.toContain('pulse');
    expect(intakeBoard().ring).toBe(0);
    await advance(5_000);
    expect(button().className).toContain('pulse');
    expect(intakeBoard().ring).toBe(1);
    await advance(25_000);
    expect(intakeBoard().ring).toBe(1);
    await advance(5_000);
    expect(intakeBoard().ring).toBe(2);
    await act(async () => button().click());
    const snooze = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Snooze alerts for 30 min')!;
    await act(async () => snooze.click());
    expect(view.container.textContent).toMatch(/Snoozed until .+ — snooze again/);
    await advance(120_000);
    expect(intakeBoard().ring).toBe(2);
    // Live again: the pulse ends.
    await act(async () => updateIntakeBoard(() => ({ streams: { v1: 'live' } })));
    expect(button().className).not.toContain('pulse');
    await view.unmount();
  });

  it('lists each listing with what its platform last said and its open orders', async () => {
    const listing = { platform: 'wolt', venueName: 'Old Town', venueType: 'restaurant', enabled: true, status: { isOpen: true, fetchedAt: new Date(T0 - 60_000).toISOString() } };
    const row = (status: string, lastSyncedState: string | null) => ({ bridgeVenueId: 'v1', platform: 'wolt', status, lastSyncedState });
    updateIntakeBoard(() => ({
      expected: ['v1'], streams: { v1: 'live' },
      listings: { v1: { platforms: [listing], fetchedAt: new Date(T0).toISOString() } } as never,
      rows: [row('pending', null), row('accepted', 'ready'), row('accepted', 'completed'), row('rejected', null)] as never,
    }));
    const view = await mount(<MemoryRouter><IntakeGlyph /></MemoryRouter>);
    await act(async () => view.container.querySelector('button')!.click());
    await advance(0);
    expect([...view.container.querySelectorAll('li')].map((li) => li.textContent)).toContain('Wolt · Old Town · Open · 2');
    await view.unmount();
  });

  it('shows nothing while the intake does not run', async () => {
    const view = await mount(<MemoryRouter><IntakeGlyph /></MemoryRouter>);
    expect(view.container.textContent).toBe('');
    await view.unmount();
  });
});

describe('the online orders link', () => {
  it('counts waiting orders first, else the open ones', async () => {
    const { intakeLinkCounts } = await import('../intake/board');
    const rows = (statuses: [string, string | null][]) => statuses.map(([status, lastSyncedState]) => ({ status, lastSyncedState }));
    expect(intakeLinkCounts(rows([['pending', null], ['accepted', 'in_preparation'], ['pending', null]]))).toEqual({ pending: 2, open: 1 });
    expect(intakeLinkCounts(rows([['accepted', 'completed'], ['accepted', 'ready'], ['cancelled', null]]))).toEqual({ pending: 0, open: 1 });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { followBusinessDay, nextRollover } from './business-date';

describe('the next turn of the business day', () => {
  // The engine's rule: the zone's calendar date of the instant less the rollover hour.
  it.each([
    ['later today, no zone read as UTC', '2026-12-29T03:00:00Z', 6, null, '2026-12-29T06:00:00.000Z'],
    ['strictly after a turn', '2026-12-29T06:00:00Z', 6, 'UTC', '2026-12-30T06:00:00.000Z'],
    ['a day that starts at midnight', '2026-12-29T23:59:59.999Z', 0, 'UTC', '2026-12-30T00:00:00.000Z'],
    ['a quarter-hour zone, past its hour today', '2026-12-29T03:00:00Z', 6, 'Asia/Kathmandu', '2026-12-30T00:15:00.000Z'],
    ['a half-hour zone behind UTC', '2026-12-29T03:00:00Z', 6, 'America/St_Johns', '2026-12-29T09:30:00.000Z'],
    // Six hours after midnight, not at 06:00 on the wall, as the engine counts on the days the clocks change.
    ['clocks forward: 07:00 on the wall', '2024-03-30T12:00:00Z', 6, 'Europe/Berlin', '2024-03-31T05:00:00.000Z'],
    ['clocks back: 05:00 on the wall', '2024-10-26T12:00:00Z', 6, 'Europe/Berlin', '2024-10-27T04:00:00.000Z'],
    ['a midnight that never happens', '2024-09-07T12:00:00Z', 0, 'America/Santiago', '2024-09-08T04:00:00.000Z'],
    ['an unknown zone, read as UTC', '2026-12-29T03:00:00Z', 6, 'Mars/Olympus', '2026-12-29T06:00:00.000Z'],
    ['a zone in the wrong case, read as UTC', '2026-12-29T03:00:00Z', 6, 'europe/berlin', '2026-12-29T06:00:00.000Z'],
  ])('%s', (_, now, hour, zone, turn) => {
    expect(new Date(nextRollover(Date.parse(now), hour, zone) ?? 0).toISOString()).toBe(turn);
  });
});

describe('following the business day', () => {
  // The engine as a stand-in: the UTC date of the instant less the stored hour.
  let bridge: StandIn;
  let hour = 6;
  const day = () => new Date(Date.now() - hour * 3_600_000).toISOString().slice(0, 10);
  const seen: string[] = [];
  const last = () => seen[seen.length - 1];
  let stop: (() => void) | null = null;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    // Off the half minute, so the 30 s look never lands on a turn.
    vi.setSystemTime(new Date('2026-12-29T03:00:07Z'));
    hour = 6;
    seen.length = 0;
    bridge = installStandIn({
      get_business_date: day,
      read_settings: (args) => Object.fromEntries((args.keys as string[]).map((k) => [k, k === 'businessDate.rolloverHour' ? hour : null])),
    });
  });
  afterEach(() => {
    stop?.();
    stop = null;
    vi.useRealTimers();
    setTransport(undefined);
  });
  const start = async () => {
    stop = followBusinessDay((date) => seen.push(date));
    await vi.advanceTimersByTimeAsync(0);
  };
  const until = (at: string) => vi.advanceTimersByTimeAsync(Date.parse(at) - Date.now());
  const changed = async (keys: string[] | null) => {
    deliver('corvanto://event', keys === null ? null : { type: 'config.updated', payload: { keys } });
    await vi.advanceTimersByTimeAsync(0);
  };

  it('turns within two seconds of each turn, day after day, and a moved hour moves the next turn', async () => {
    await start();
    expect(seen).toEqual(['2026-12-28']);
    for (const [before, after, date] of [
      ['2026-12-29T05:59:59Z', '2026-12-29T06:00:02Z', '2026-12-29'],
      ['2026-12-30T05:59:59Z', '2026-12-30T06:00:02Z', '2026-12-30'],
    ]) {
      await until(before!);
      expect(last()).not.toBe(date);
      await until(after!);
      expect(last()).toBe(date);
    }
    // Set at noon to start at 02:00: the same day, and the next turn is Thursday 02:00, not 06:00.
    await until('2026-12-30T12:00:00Z');
    hour = 2;
    await changed(['businessDate.rolloverHour']);
    expect(last()).toBe('2026-12-30');
    await until('2026-12-31T01:59:59Z');
    expect(last()).toBe('2026-12-30');
    await until('2026-12-31T02:00:02Z');
    expect(last()).toBe('2026-12-31');
  });

  it.each([
    ['the rollover hour', ['kiosk.hours', 'businessDate.rolloverHour'], true],
    ['the venue zone', ['venue.timezone'], true],
    ['events that were lost', null, true],
    ['another group', ['kiosk.hours', 'venue.name'], false],
  ])('a change of %s reads the day again: %s', async (_, keys, reads) => {
    await start();
    await vi.advanceTimersByTimeAsync(5_000);
    const before = bridge.calls.length;
    hour = 0;
    await changed(keys);
    const after = bridge.calls.slice(before).map((c) => c.cmd);
    expect(after).toEqual(reads ? ['get_business_date', 'read_settings'] : []);
    expect(last()).toBe(reads ? '2026-12-29' : '2026-12-28');
  });

  it('never puts back the date of a read answered after a newer one', async () => {
    let late: ((date: string) => void) | null = null;
    bridge.answer({ get_business_date: () => new Promise((resolve) => (late = resolve)) });
    await start();
    bridge.answer({ get_business_date: day });
    hour = 0;
    await changed(['businessDate.rolloverHour']);
    late!('2026-12-28');
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual(['2026-12-29']);
  });
});

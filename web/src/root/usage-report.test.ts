import { describe, expect, it } from 'vitest';

import { scheduleUsageReports, type ScheduleClock } from './usage-report';

/** A clock whose timers run only when the test says, each with the delay it was set for. */
function manualClock(random: number) {
  const timers = new Map<number, { run: () => void; ms: number }>();
  let id = 0;
  const clock: ScheduleClock = {
    random: () => random,
    setTimeout: (run, ms) => {
      timers.set(++id, { run, ms });
      return id;
    },
    clearTimeout: (timer) => void timers.delete(timer),
  };
  const fire = async () => {
    const [key, timer] = [...timers.entries()][0]!;
    timers.delete(key);
    timer.run();
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { clock, timers, fire, delays: () => [...timers.values()].map((t) => t.ms) };
}

describe('the usage report schedule', () => {
  it.each([[0, 60_000, 86_400_000], [1, 300_000, 90_000_000]])('with the random draw %s: first %s ms, then %s ms', async (random, first, then) => {
    const manual = manualClock(random);
    const outcomes = ['failed', 'sent'];
    let runs = 0;
    scheduleUsageReports({ training: false, clock: manual.clock, run: async () => outcomes[runs++] ?? 'sent' });
    expect(manual.delays()).toEqual([first]);
    await manual.fire();
    expect(runs).toBe(1);
    // A failed run waits the day like a sent one.
    expect(manual.delays()).toEqual([then]);
    await manual.fire();
    expect(manual.delays()).toEqual([then]);
  });

  it('a run that throws is followed by the next day all the same', async () => {
    const manual = manualClock(0);
    scheduleUsageReports({ training: false, clock: manual.clock, run: async () => { throw new Error('no facts'); } });
    await manual.fire();
    expect(manual.delays()).toEqual([86_400_000]);
  });

  it('stopping cancels the pending run, and a run under way schedules nothing after it', async () => {
    const manual = manualClock(0);
    let runs = 0;
    const stop = scheduleUsageReports({ training: false, clock: manual.clock, run: async () => { runs++; return 'sent'; } });
    stop();
    expect(manual.timers.size).toBe(0);

    let finish: (outcome: string) => void = () => undefined;
    const again = scheduleUsageReports({ training: false, clock: manual.clock, run: () => new Promise((resolve) => { finish = resolve; }) });
    await manual.fire();
    again();
    finish('sent');
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(manual.timers.size).toBe(0);
    expect(runs).toBe(0);
  });

  it('in training nothing is scheduled', () => {
    const manual = manualClock(0);
    scheduleUsageReports({ training: true, clock: manual.clock, run: async () => 'sent' });
    expect(manual.timers.size).toBe(0);
  });
});

// The master's daily usage report: the schedule of the runs, each of them the back end's
// `send_usage_report` with the facts only this window knows (its skin and languages). What a run
// sends, queues and forgets is the back end's business.
import { commands } from '../generated/bindings';
import { i18next } from '../i18n/i18n';
import { errorText, logger } from '../logger';
import { currentSkin } from '../skin/skin';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

export type ScheduleClock = {
  random: () => number;
  setTimeout: (run: () => void, ms: number) => number;
  clearTimeout: (timer: number) => void;
};
const realClock: ScheduleClock = {
  random: Math.random,
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (timer) => window.clearTimeout(timer),
};

/** One run, answering "not_master", "off", "unavailable", "sent" or "failed". */
export async function sendUsageReport(): Promise<string> {
  const os = typeof navigator !== 'undefined' ? navigator.language.trim() : '';
  const result = await commands.sendUsageReport({ skin: currentSkin().id, uiLanguage: i18next.language, osLanguage: os === '' ? null : os });
  if (result.status === 'error') throw new Error(errorText(result.error));
  return result.data;
}

/**
 * The first run 60 to 300 s after the start, then each 24 to 25 h after the one before, whatever
 * its outcome. The stop function cancels the pending run; one under way finishes and schedules
 * nothing. In training nothing is scheduled.
 */
export function scheduleUsageReports({ training, run = sendUsageReport, clock = realClock }: { training: boolean; run?: () => Promise<string>; clock?: ScheduleClock }): () => void {
  if (training) return () => undefined;
  let stopped = false;
  let timer: number | null = null;
  const next = (ms: number) => {
    timer = clock.setTimeout(() => {
      timer = null;
      void run()
        .catch((error: unknown) => void logger.debug(`telemetry: ${error instanceof Error ? error.message : String(error)}`).catch(() => undefined))
        .finally(() => {
          if (!stopped) next(24 * HOUR + clock.random() * HOUR);
        });
    }, ms);
  };
  next(MINUTE + clock.random() * 4 * MINUTE);
  return () => {
    stopped = true;
    if (timer !== null) clock.clearTimeout(timer);
  };
}

// The front desk's busy switch, on the master: while the kitchen is overloaded, every listing that
// allows it adds the chosen minutes to each new order for up to an hour, and the prep time this
// terminal suggests on Accept goes up by the same. Hidden when no listing allows it and none runs.
import { useEffect, useState } from 'react';

import { formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { subscribeIntakeBoard } from '../intake/board';
import { busyLimits, busyLink, endBusy, loadBusy, offeredDelays, startBusy, type BusyFailure, type BusyListing, type BusyMark } from '../intake/busy';
import { platformLabel } from '../platform/platforms';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';

const REREAD_MS = 30_000;
const FAILURE_MS = 15_000;
const LONGEST_MINUTES = 60;

/** The headline of running marks: the largest delay and the latest end. */
export function busySummary(marks: readonly BusyMark[]): { minutes: number; until: string } | null {
  if (marks.length === 0) return null;
  const minutes = Math.max(...marks.map((m) => m.delayMinutes));
  const until = marks.map((m) => m.until).reduce((a, b) => (Date.parse(b) > Date.parse(a) ? b : a));
  return { minutes, until };
}

function useBusyState(): { listings: BusyListing[]; marks: BusyMark[]; reread: () => void } {
  const [listings, setListings] = useState<BusyListing[]>(() => busyLink()?.listings() ?? []);
  const [marks, setMarks] = useState<BusyMark[]>([]);
  const [tick, setTick] = useState(0);
  useEffect(() => subscribeIntakeBoard(() => setListings(busyLink()?.listings() ?? [])), []);
  useEffect(() => {
    let live = true;
    void loadBusy().then((m) => live && setMarks(m), () => live && setMarks([]));
    const timer = setInterval(() => setTick((n) => n + 1), REREAD_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [tick]);
  return { listings, marks, reread: () => setTick((n) => n + 1) };
}

export function BusyControl() {
  const { t } = useT();
  const { listings, marks, reread } = useBusyState();
  const [asking, setAsking] = useState(false);
  const [working, setWorking] = useState(false);
  const supporting = listings.filter((l) => busyLimits(l.listing) !== null);
  const running = busySummary(marks);
  if (supporting.length === 0 && running === null) return null;

  const failed = (failures: readonly BusyFailure[]) => {
    for (const f of failures) showToast({ tone: 'error', title: t('corvanto.busy.failed', { platform: platformLabel(f.platform) }), detail: f.error, ms: FAILURE_MS });
  };
  const start = async (minutes: number) => {
    setWorking(true);
    try {
      const { started, failed: failures } = await startBusy(minutes, supporting);
      failed(failures);
      if (started.length > 0) setAsking(false);
    } finally {
      setWorking(false);
      reread();
    }
  };
  const end = async () => {
    setWorking(true);
    try {
      const { failed: failures } = await endBusy((venue) => busyLink()?.clientFor(venue) ?? null);
      failed(failures);
      if (failures.length === 0) showToast({ tone: 'success', title: t('corvanto.busy.ended') });
    } finally {
      setWorking(false);
      reread();
    }
  };

  if (running) {
    return (
      <div className="busy-control" role="status">
        <span>{t('corvanto.busy.running', { minutes: running.minutes, time: formatTimeOnly(running.until) })}</span>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void end()}>
          {working ? t('common.working') : t('corvanto.busy.end')}
        </button>
      </div>
    );
  }
  const lasts = Math.min(LONGEST_MINUTES, ...supporting.map((l) => busyLimits(l.listing)?.maxForMinutes ?? LONGEST_MINUTES));
  const platforms = [...new Set(supporting.map((l) => platformLabel(l.platform)))].join(', ');
  return (
    <div className="busy-control">
      <button type="button" className="till-button till-button--outline" onClick={() => setAsking(true)}>{t('corvanto.busy.open')}</button>
      {asking ? (
        <TillDialog title={t('corvanto.busy.title')} onClose={() => setAsking(false)} cancel>
          <p>{t('corvanto.busy.what', { minutes: lasts, platforms })}</p>
          <p>{t('corvanto.busy.accept_rises')}</p>
          <div className="busy-control__choices">
            {offeredDelays(supporting.map((l) => l.listing)).map((minutes) => (
              <button key={minutes} type="button" className="till-button till-button--primary" disabled={working} onClick={() => void start(minutes)}>
                {t('corvanto.busy.choice', { minutes })}
              </button>
            ))}
          </div>
          <p className="busy-control__hint">{t('corvanto.busy.still_too_much')}</p>
        </TillDialog>
      ) : null}
    </div>
  );
}

// Training on this terminal: the strip that says so while it lasts, with the way out, and the
// quiet recorder that tells the venue's log about a training that has ended.
import { useEffect, useRef, useState } from 'react';

import { formatTimeOnly } from '../format/dates';
import { commands } from '../generated/bindings';
import type { DeviceProfile } from '../generated/records';
import { useT } from '../i18n/react';
import { logger } from '../logger';
import { submitWithId } from '../platform/client';
import { showToast } from '../platform/toasts';
import { useStaffState } from '../staff/state';
import './training.css';

const T = 'corvanto.training.';
export const RECORD_RETRY_MS = 30000;

function useProfile(): DeviceProfile | null {
  const [profile, setProfile] = useState<DeviceProfile | null>(null);
  useEffect(() => {
    let live = true;
    commands.getDeviceProfile().then((p) => live && setProfile(p), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return profile;
}

/**
 * Records an ended training once ("training.end" under a command id of its own), then forgets it.
 * The back end takes a window's command only as the person signed in on it, so the recorder waits
 * until the one who started the training is signed in and the window unlocked.
 */
function useTrainingRecorder(profile: DeviceProfile | null) {
  const { staff, locked } = useStaffState();
  const last = profile?.training ? null : profile?.lastTraining;
  const endedAt = last?.endedAt ?? null;
  const present = !locked && staff !== null && staff.id === last?.startedByStaffId;
  useEffect(() => {
    if (!last || !endedAt || !present) return;
    let live = true;
    let timer = 0;
    const device = profile?.deviceId || 'master';
    const attempt = async () => {
      const sent = await submitWithId(`training-end-${device}-${last.startedAt}`, 'training.end', { startedAt: last.startedAt, endedAt },
        { deviceId: profile?.deviceId ?? null, staffId: last.startedByStaffId });
      if (!live) return;
      if (sent.status === 'ok') {
        await commands.acknowledgeTrainingEnded().catch(() => undefined);
        return;
      }
      if (typeof sent.error !== 'string' && sent.error.kind === 'rejected') return;
      timer = window.setTimeout(() => void attempt(), RECORD_RETRY_MS);
    };
    void attempt();
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [last?.startedAt, endedAt, present]);
}

/** The strip while this terminal trains; `quiet` keeps only the recorder (on the sign-in screen). */
export function TrainingStrip({ quiet = false }: { quiet?: boolean }) {
  const { t } = useT();
  const profile = useProfile();
  const leaving = useRef(false);
  useTrainingRecorder(profile);
  const training = profile?.training;
  if (!training || quiet) return null;
  const leave = async () => {
    if (leaving.current) return;
    leaving.current = true;
    const left = await commands.leaveTraining();
    if (left.status === 'error') {
      leaving.current = false;
      logger.warn('leaving training failed').catch(() => undefined);
      showToast({ tone: 'error', title: typeof left.error === 'string' ? left.error : left.error.kind === 'rejected' ? left.error.rejection.message : left.error.message });
    }
  };
  return (
    <div className="training-strip" role="status">
      <span>{t(`${T}banner`, { time: formatTimeOnly(training.startedAt) })}</span>
      <button type="button" className="till-button till-button--outline training-button" onClick={() => void leave()}>{t(`${T}leave`)}</button>
    </div>
  );
}

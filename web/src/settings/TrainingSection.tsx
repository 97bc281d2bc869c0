// Settings → Staff, "Training": a holder of "training.start" moves this terminal onto a training
// copy of the venue. The engine records the start first, through the screens' command hook so that
// a start the master wants approved asks for the approver as every other command does; the program
// then starts again on the copy.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { DeviceProfile } from '../generated/records';
import { useT } from '../i18n/react';
import { useCommandSubmit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { messageOf } from './backup/rules';
import './training.css';

const T = 'corvanto.training.';
const nothingToReread = async () => undefined;

export function TrainingSection() {
  const { t } = useT();
  const me = useStaffState();
  const [profile, setProfile] = useState<DeviceProfile | null>(null);
  const [asking, setAsking] = useState(false);
  const [working, setWorking] = useState(false);
  const { submit, approvalUi } = useCommandSubmit(profile?.deviceId ?? null, nothingToReread);
  useEffect(() => {
    let live = true;
    commands.getDeviceProfile().then((p) => live && setProfile(p), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const staffId = me.staff?.id;
  if (!profile || !staffId || !holdsPermission('training.start', me) || profile.training || !['master', 'terminal'].includes(profile.role)) return null;
  const master = profile.role === 'master';

  const start = async () => {
    if (working) return;
    setWorking(true);
    // The hook shows a refusal itself, and settles null when the approval is cancelled.
    const started = await submit('training.start', {}, t(`${T}confirm`));
    if (started === null) {
      setWorking(false);
      return;
    }
    const entered = await commands.enterTraining({ staffId });
    // On success the program starts again on the training copy.
    if (entered.status === 'error') {
      showToast({ tone: 'error', title: messageOf(entered.error) });
      setWorking(false);
    }
  };

  return (
    <section className="settings-section" aria-labelledby="training-title">
      <h3 id="training-title">{t(`${T}section_title`)}</h3>
      <p className="settings-row__hint">{t(`${T}section_hint`)}</p>
      <button type="button" className="till-button till-button--outline training-button" onClick={() => setAsking(true)}>{t(`${T}start`)}</button>
      {asking ? (
        <TillDialog title={t(`${T}confirm_title`)} onClose={() => !working && setAsking(false)} footer={(
          <>
            <button type="button" className="till-button till-button--outline training-button" disabled={working} onClick={() => setAsking(false)}>{t(`${T}cancel`)}</button>
            <button type="button" className="till-button till-button--primary training-button" disabled={working} onClick={() => void start()}>{t(`${T}confirm`)}</button>
          </>
        )}>
          <p>{t(`${T}confirm_body`)}</p>
          {master ? <p>{t(`${T}confirm_master`)}</p> : null}
        </TillDialog>
      ) : null}
      {approvalUi}
    </section>
  );
}

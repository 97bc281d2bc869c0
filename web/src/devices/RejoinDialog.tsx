// Recovery only: this master, replaced by a promoted terminal, rejoins the new master as a
// terminal. The warning comes first; the dialog takes the new address, a code and a manager's PIN.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { member } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { pinProof, PIN_MIN } from '../staff/pin';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { withDefaultPort } from '../connection/diagnosis';
import { failureMessage } from './device-reads';

const D = 'corvanto.devices.';

/** The address the rejoin is sent to: https, the default port added when none is typed. */
export const rejoinUrl = (typed: string) => `https://${withDefaultPort(typed)}`;

export function RejoinWarning({ onCancel, onGo }: { onCancel: () => void; onGo: () => void }) {
  const { t } = useT();
  return (
    <TillDialog
      title={t(`${D}rejoin_section_title`)}
      onClose={onCancel}
      cancel
      footer={
        <button type="button" className="button-danger" onClick={onGo}>{t(`${D}rejoin_link`)}</button>
      }
    >
      <p className="devices-error">{t(`${D}rejoin_section_description`)}</p>
      <p>{t(`${D}rejoin_section_body`)}</p>
      <p>{t(`${D}rejoin_section_cost`)}</p>
    </TillDialog>
  );
}

type Report = { count: number; text: string; path: string };

export function RejoinDialog({ onClose }: { onClose: () => void }) {
  const { t } = useT();
  const [address, setAddress] = useState('');
  const [code, setCode] = useState('');
  const [name, setName] = useState('');
  const [managers, setManagers] = useState<StaffView[]>([]);
  const [manager, setManager] = useState<StaffView | null>(null);
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<Report | null>(null);
  useEffect(() => {
    let live = true;
    commands.getStaffHolding({ permission: 'devices.write', exceptStaffId: null }).then(
      (r) => live && r.status === 'ok' && setManagers(r.data),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const ready = manager !== null && pin.length >= PIN_MIN && address.trim() !== '' && code.trim() !== '' && !busy;
  const rejoin = async () => {
    if (!ready || !manager) return;
    setBusy(true);
    try {
      const result = await commands.rejoinAsReplica({
        masterUrl: rejoinUrl(address), code: code.trim(), deviceName: name.trim() || t(`${D}rejoined_name`), staffId: manager.id, pinProof: await pinProof(pin),
      });
      if (result.status === 'ok') {
        const answer: unknown = result.data;
        const lost = member(answer, 'lostEvents');
        setReport({
          count: typeof lost === 'number' ? lost : Array.isArray(lost) ? lost.length : 0,
          text: String(member(answer, 'report') ?? ''),
          path: String(member(answer, 'reportPath') ?? ''),
        });
        return;
      }
      showToast({ tone: 'error', title: failureMessage(result.error) });
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setBusy(false);
    }
    setPin('');
  };

  if (report) {
    return (
      <TillDialog
        title={t(`${D}rejoined_title`)}
        onClose={() => undefined}
        footer={<button type="button" className="button-primary" onClick={() => window.location.reload()}>{t(`${D}continue_terminal`)}</button>}
      >
        <p>{report.count === 0 ? t(`${D}no_lost`) : t(`${D}lost_events`, { count: report.count })}</p>
        {report.count > 0 ? <pre className="devices-report">{report.text}</pre> : null}
        {report.path ? <p>{t(`${D}saved_to`, { path: report.path })}</p> : null}
      </TillDialog>
    );
  }
  return (
    <TillDialog
      title={t(`${D}rejoin_title`)}
      onClose={() => !busy && onClose()}
      footer={
        <>
          <button type="button" className="button-outline" disabled={busy} onClick={onClose}>{t('common.cancel')}</button>
          {manager ? (
            <button type="button" className="button-danger" disabled={!ready} onClick={() => void rejoin()}>{busy ? t('common.working') : t(`${D}rejoin_button`)}</button>
          ) : null}
        </>
      }
    >
      <p className="devices-error">{t(`${D}rejoin_warning`)}</p>
      <input className="devices-input" type="text" aria-label={t(`${D}new_master_placeholder`)} placeholder={t(`${D}new_master_placeholder`)} value={address} onChange={(e) => setAddress(e.target.value)} />
      <input className="devices-input" type="text" inputMode="numeric" aria-label={t(`${D}rejoin_code_placeholder`)} placeholder={t(`${D}rejoin_code_placeholder`)} value={code} onChange={(e) => setCode(e.target.value)} />
      <input className="devices-input" type="text" aria-label={t(`${D}new_name_placeholder`)} placeholder={t(`${D}new_name_placeholder`)} value={name} onChange={(e) => setName(e.target.value)} />
      {manager === null ? (
        managers.length === 0 ? (
          <p>{t('corvanto.connection.no_managers')}</p>
        ) : (
          <div className="devices-list__buttons">
            {managers.map((m) => <button key={m.id} type="button" className="button-outline" onClick={() => setManager(m)}>{m.name}</button>)}
          </div>
        )
      ) : (
        <>
          <p><strong>{manager.name}</strong></p>
          <p className="devices-pin">{pin === '' ? '—' : '•'.repeat(pin.length)}</p>
          <NumericKeypad value={pin} onChange={setPin} onDone={() => void rejoin()} doneDisabled={!ready} hideActions />
        </>
      )}
    </TillDialog>
  );
}

// Settings → AI assistants, on the master: the door on this computer that an assistant connects
// through, the one-time codes that connect one, and the assistants connected, each acting as the
// person who connected it.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands, type CommandError, type Envelope } from '../generated/bindings';
import type { AgentStatus, DeviceView, Event, MintedPairingCode, StaffView } from '../generated/records';
import { useCodeWatch } from '../connection/code-watch';
import { useTwoPress } from '../ui/two-press';
import { clockText } from '../format/ages';
import { formatDateTime } from '../format/dates';
import { useT } from '../i18n/react';
import { onAnyEvent } from '../platform/client';
import { reportReadFailure } from '../logger';
import { showToast } from '../platform/toasts';
import { staffState, useStaffState } from '../staff/state';
import { actsAs, assistantsOf, codeStanding } from './agent-rules';
import './agent.css';

const A = 'corvanto.agent.';
const messageOf = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);
const actor = () => staffState.get().staff?.id ?? '';

type Minted = MintedPairingCode & { receivedAt: number };

async function settle<T>(call: Promise<Envelope<T>>): Promise<Envelope<T>> {
  try {
    return await call;
  } catch (failure) {
    return { status: 'error', error: { kind: 'internal', message: failure instanceof Error ? failure.message : String(failure) } };
  }
}

function DisconnectButton({ name, disabled, onAct }: { name: string; disabled: boolean; onAct: () => void }) {
  const { t } = useT();
  const { armed, onPress } = useTwoPress(onAct);
  const label = armed ? t('common.confirm') : t(`${A}disconnect`);
  return (
    <button type="button" className={armed ? 'button-danger' : 'button-outline'} disabled={disabled} aria-label={`${label} ${name}`} onClick={onPress}>
      {label}
    </button>
  );
}

/** `readOnly`: the settings frame opened the tab for someone who may see devices but not change them. */
export function AgentTab({ readOnly }: { readOnly: boolean }) {
  const { t } = useT();
  const staff = useStaffState();
  const [status, setStatus] = useState<AgentStatus | null>(null);
  const [devices, setDevices] = useState<DeviceView[]>([]);
  const [people, setPeople] = useState<StaffView[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [minted, setMinted] = useState<Minted | null>(null);
  const [alive, setAlive] = useState<{ code: string; live: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const refresh = useCallback(async () => {
    const [s, d, p] = await Promise.all([settle(commands.agentStatus()), settle(commands.listDevices()), settle(commands.getStaff())]);
    if (!mounted.current) return;
    if (s.status === 'ok') setStatus(s.data);
    if (d.status === 'ok') setDevices(d.data);
    if (p.status === 'ok') setPeople(p.data);
    const failed = [s, d, p].find((r) => r.status === 'error');
    if (failed && failed.status === 'error') {
      const text = messageOf(failed.error);
      reportReadFailure('assistants tab', text);
      setFailure(text);
    } else setFailure(null);
  }, []);
  useEffect(() => {
    void refresh();
    return onAnyEvent((event: Event | null) => {
      if (event !== null && event.type.startsWith('device.')) void refresh();
    });
  }, [refresh]);
  const now = useCodeWatch(minted?.code ?? null, (code, live) => setAlive({ code, live }));

  const act = async <T,>(call: () => Promise<Envelope<T>>, done: (data: T) => void) => {
    if (busy) return;
    setBusy(true);
    try {
      const result = await call();
      if (result.status === 'ok') done(result.data);
      else showToast({ tone: 'error', title: messageOf(result.error) });
    } catch (failed) {
      showToast({ tone: 'error', title: failed instanceof Error ? failed.message : String(failed) });
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  const toggle = (enabled: boolean) =>
    act(() => commands.setAgentEnabled({ enabled, actorStaffId: actor() }), (next) => {
      setStatus(next);
      setMinted(null);
      setAlive(null);
    });
  const mint = () => act(() => commands.generateAgentPairingCode({ actorStaffId: actor() }), (code) => setMinted({ ...code, receivedAt: Date.now() }));
  const disconnect = (id: string) => act(() => commands.revokeDevice({ deviceId: id, actorStaffId: actor() }), () => void refresh());

  const viewOnly = readOnly ? <p className="agent-note" role="note">{t('corvanto.settings.view_only_agent')}</p> : null;
  if (status === null) {
    if (failure === null) return viewOnly;
    return (
      <div className="settings-stack agent-tab">
        {viewOnly}
        <div className="agent-failed" role="alert">
          <p>{t('corvanto.settings_page.read_failed')}</p>
          <p className="agent-muted">{failure}</p>
          <button type="button" className="button-outline" onClick={() => void refresh()}>{t('common.retry')}</button>
        </div>
      </div>
    );
  }
  const door = (
    <div className="agent-switch-block">
      <label className="agent-switch">
        <input
          type="checkbox"
          role="switch"
          checked={status.enabled}
          disabled={busy || readOnly}
          aria-describedby="agent-switch-hint"
          onChange={(e) => void toggle(e.target.checked)}
        />
        <span>{t(`${A}switch_label`)}</span>
      </label>
      <p id="agent-switch-hint" className="agent-muted agent-switch__hint">{t(`${A}switch_hint`)}</p>
    </div>
  );
  if (!status.enabled) {
    return (
      <div className="settings-stack agent-tab">
        {viewOnly}
        <section className="agent-section" aria-label={t(`${A}page_title`)}>
          <h2>{t(`${A}page_title`)}</h2>
          <p>{t('corvanto.modules.agent_description')}</p>
          <p>{t('corvanto.modules.agent_adds')}</p>
          <p>{t(`${A}where_data_goes`)}</p>
          {door}
        </section>
      </div>
    );
  }
  const listening = status.listeningOn !== null;
  const assistants = assistantsOf(devices);
  const me = staff.staff ? people.find((p) => p.id === staff.staff?.id) : undefined;
  const standing = minted ? codeStanding(minted, alive, now) : null;
  return (
    <div className="settings-stack agent-tab">
      {viewOnly}
      {failure !== null ? (
        <div className="agent-stale" role="alert">
          <span>{t('common.refresh_failed')}</span> <span className="agent-muted">{failure}</span>
          <button type="button" className="button-outline" onClick={() => void refresh()}>{t('common.retry')}</button>
        </div>
      ) : null}
      <section className="agent-section" aria-label={t(`${A}page_title`)}>
        <h2>{t(`${A}page_title`)}</h2>
        <p>{t(`${A}where_data_goes`)}</p>
        {door}
        {!listening ? <p className="agent-warn" role="alert">{status.error ?? t(`${A}not_listening`)}</p> : null}
      </section>
      <section className="agent-section" aria-label={t(`${A}connected_title`)}>
        <h2>{t(`${A}connected_title`)}</h2>
        {assistants.length === 0 ? <p>{t(`${A}none_connected`)}</p> : null}
        <ul className="agent-list">
          {assistants.map((d) => {
            const who = actsAs(d, people);
            return (
              <li key={d.id} className="agent-row" aria-label={d.name}>
                <div>
                  <strong>{d.name}</strong>
                  <div className="agent-muted">{who === null ? t(`${A}acts_as_nobody`) : t(`${A}acts_as`, { name: who })}</div>
                  <div className="agent-muted">{d.lastSeenAt ? t(`${A}last_called`, { when: formatDateTime(d.lastSeenAt) }) : t(`${A}never_called`)}</div>
                </div>
                {readOnly ? null : <DisconnectButton name={d.name} disabled={busy} onAct={() => void disconnect(d.id)} />}
              </li>
            );
          })}
        </ul>
      </section>
      <section className="agent-section" aria-label={t(`${A}connect_title`)}>
        <h2>{t(`${A}connect_title`)}</h2>
        {!listening ? (
          <p className="agent-warn">{t(`${A}not_listening`)}</p>
        ) : (
          <>
            <p>{me ? t(`${A}will_act_as`, { name: me.name }) : t(`${A}will_act_as_unknown`)}</p>
            <div className="agent-field">
              <label htmlFor="agent-address">{t(`${A}address_label`)}</label>
              <input id="agent-address" type="text" readOnly dir="ltr" aria-describedby="agent-address-hint" value={`http://127.0.0.1:${status.listeningOn ?? ''}${status.endpointPath}`} />
              <span id="agent-address-hint" className="agent-muted">{t(`${A}address_hint`)}</span>
            </div>
            {minted && standing ? (
              <div className="agent-code">
                <p className={standing.kind === 'live' ? 'agent-code__digits' : 'agent-code__digits agent-code__digits--dead'} aria-label={t(`${A}connect_title`)}>
                  {minted.code.split('').join(' ')}
                </p>
                <p role="timer">
                  {standing.kind === 'expired' ? t(`${A}code_expired`) : standing.kind === 'gone' ? t(`${A}code_gone`) : t(`${A}code_valid_for`, { clock: clockText(standing.left) })}
                </p>
                <button type="button" className="button-outline" disabled={busy || readOnly} onClick={() => void mint()}>{t(`${A}connect_again`)}</button>
              </div>
            ) : (
              <button type="button" className="button-primary" disabled={busy || readOnly} onClick={() => void mint()}>{t(`${A}connect_button`)}</button>
            )}
          </>
        )}
        <p className="agent-muted">{t(`${A}protocol_line`, { version: status.protocolVersion })}</p>
      </section>
      <section className="agent-section" aria-label={t(`${A}limits_title`)}>
        <h2>{t(`${A}limits_title`)}</h2>
        <ul>
          {['limit_reads_only', 'limit_borrows_reach', 'limit_no_money_path', 'limit_disconnect'].map((key) => <li key={key}>{t(`${A}${key}`)}</li>)}
        </ul>
      </section>
    </div>
  );
}

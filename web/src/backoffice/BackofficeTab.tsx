// Settings → Backoffice: pairing this master with the venue's back office, the connection's
// health, "Sync all", the daily closes and disconnecting. The back end holds the pairing; this
// tab keeps only the marks of the runs in the page store.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { CloseQueueRow, StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { readSettingOrNull } from '../platform/client';
import { member } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { PIN_MIN, pinProof } from '../staff/pin';
import { store } from '../store';
import { TillDialog } from '../ui/Dialog';
import { FieldRow, SwitchRow } from '../ui/settings-rows';
import { NumericKeypad } from '../ui/NumericKeypad';
import { acceptableAddress, backofficeStatus, failureMessage, healthIssues, protocolVerdict, severityOf, SUPPORTED_PROTOCOL, type BackofficeStatus, type HealthIssue } from './client';
import { buildClose, resyncNow, runClosePush } from './sync';
import { isolateLtr } from '../i18n/i18n';

const B = 'corvanto.backoffice.';

/** The venue's own details kept at pairing, as the settings hand them to this tab. */
export type KeptIdentity = {
  /** The kept venue's name, or null when nothing was kept. */
  read: () => Promise<string | null>;
  /** Puts the kept details back and publishes them (true), or makes the published ones the venue's own (false). */
  settle: (putBack: boolean) => Promise<void>;
};

type Marks = { catalogAt: number | null; failCount: number | null; failAt: number | null; authRefusedAt: number | null; catalogRefusedAt: number | null };

const numberOf = (v: unknown) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : null);

async function readMarks(): Promise<Marks> {
  const [catalogAt, failCount, failAt, authRefusedAt, catalogRefusedAt] = await Promise.all(
    ['sync_catalog_at', 'sync_catalog_fail_count', 'sync_menu_fail_at', 'sync_auth_refused_at', 'sync_catalog_refused_at'].map((k) => store.getItem(k)),
  );
  return { catalogAt: numberOf(catalogAt), failCount: numberOf(failCount), failAt: numberOf(failAt), authRefusedAt: numberOf(authRefusedAt), catalogRefusedAt: numberOf(catalogRefusedAt) };
}

/** The venue name as the confirmation shows it: lower case, runs of other characters as "-". */
export const confirmLabel = (name: string) => name.toLocaleLowerCase().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '');
/** Whether the typed text names the venue: its letters and digits, lower-cased, accents kept. */
export const namesVenue = (typed: string, name: string) => {
  const fold = (s: string) => s.replace(/[^\p{L}\p{N}]+/gu, '').toLocaleLowerCase();
  return fold(name) !== '' && fold(typed) === fold(name);
};

function PairingForm({ again, onPaired }: { again: boolean; onPaired: () => void }) {
  const { t } = useT();
  const [address, setAddress] = useState('');
  const [code, setCode] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const base = acceptableAddress(address);
  const pair = async () => {
    if (!base || code.trim() === '' || working) return;
    setWorking(true);
    setFailure(null);
    const answer = await commands.backofficePair({ baseUrl: base, code: code.trim() }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
    if (answer.status === 'error') {
      setFailure(failureMessage(answer.error, t(`${B}pair_failed`)));
      setWorking(false);
      return;
    }
    const named = member(answer.data, 'name');
    const name = typeof named === 'string' ? named : '';
    await store.setItem('sync_adapter', 'connected');
    showToast({ tone: 'success', title: t(`${B}paired_with`, { name }) });
    setCode('');
    setWorking(false);
    void resyncNow().finally(onPaired);
    onPaired();
  };
  return (
    <section className="settings-section" aria-label={t(`${B}pairing_form`)}>
      <FieldRow label={t(`${B}address_label`)} hint={base ? t(`${B}address_hint`) : t(`${B}address_not_https`)}>
        {(id) => <input id={id} type="url" autoComplete="off" value={address} disabled={working} onChange={(e) => setAddress(e.target.value)} />}
      </FieldRow>
      <FieldRow label={t(`${B}code_label`)} hint={t(`${B}code_hint`)}>
        {(id) => <input id={id} type="text" autoComplete="off" value={code} disabled={working} onChange={(e) => setCode(e.target.value)} />}
      </FieldRow>
      <button type="button" className="till-button till-button--primary" disabled={!base || code.trim() === '' || working} onClick={() => void pair()}>
        {again ? t(`${B}repair`) : t(`${B}pair`)}
      </button>
      {failure ? <p role="alert">{failure}</p> : null}
    </section>
  );
}

function issueText(issue: HealthIssue, t: (key: string, values?: Record<string, unknown>) => string): string {
  switch (issue.id) {
    case 'close_rejected':
    case 'close_failing':
      return issue.count === 1 ? t(`${B}${issue.id}_one`, { date: issue.date }) : t(`${B}${issue.id}_other`, { count: issue.count, date: issue.date });
    case 'connection_mismatch':
      return t(`${B}connection_mismatch`, { served: issue.served });
    default:
      return t(`${B}${issue.id}`);
  }
}

function DisconnectDialog({ venueName, pending, kept, onClose, onDone }: { venueName: string; pending: number; kept?: KeptIdentity; onClose: () => void; onDone: () => void }) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const [holders, setHolders] = useState<StaffView[] | null>(null);
  const [approver, setApprover] = useState<StaffView | null>(null);
  const [pin, setPin] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [keptName, setKeptName] = useState<string | null>(null);
  const [putBack, setPutBack] = useState(false);
  useEffect(() => {
    void kept?.read().then(setKeptName, () => setKeptName(null));
  }, [kept]);
  useEffect(() => {
    void commands.getStaffHolding({ permission: 'backoffice.write', exceptStaffId: null })
      .then((found) => setHolders(found.status === 'ok' ? found.data : []), () => setHolders([]));
  }, []);
  const missing = [
    !namesVenue(typed, venueName) ? t(`${B}need_name`, { name: confirmLabel(venueName) }) : null,
    approver === null ? t(`${B}need_manager`) : null,
    pin.length < PIN_MIN ? t(`${B}need_pin`) : null,
  ].filter((x): x is string => x !== null);
  const go = async () => {
    if (working || missing.length > 0 || approver === null) return;
    setWorking(true);
    setFailure(null);
    const proof = await pinProof(pin);
    setPin('');
    const done = await commands.backofficeForget({ staffId: approver.id, pinProof: proof, confirmVenueName: typed.trim() })
      .catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
    if (done.status === 'error') {
      setFailure(failureMessage(done.error, t(`${B}disconnect_failed`)));
      setWorking(false);
      return;
    }
    // What the back office owned becomes the venue's own; a refusal here is not worth undoing the disconnect for.
    await commands.adoptSyncedStaff().catch(() => null);
    await commands.adoptServedRoles().catch(() => null);
    await store.setItem('sync_adapter', 'standalone');
    for (const key of ['sync_catalog_etag', 'sync_api_version', 'sync_capabilities', 'sync_purchasing_scope', 'sync_catalog_import', 'sync_connection_id', 'sync_connection_mismatch']) {
      await store.removeItem(key);
    }
    const restored = putBack && keptName !== null;
    try {
      await kept?.settle(restored);
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure, t(`${B}disconnect_failed`)) });
    }
    showToast({ tone: 'success', title: t(restored ? `${B}disconnected_put_back` : `${B}disconnected`) });
    onDone();
  };
  return (
    <TillDialog title={t(`${B}disconnect_title`)} onClose={() => !working && onClose()} wide footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={working || missing.length > 0} onClick={() => void go()}>{t(`${B}disconnect`)}</button>
      </>
    )}>
      <p>{t(`${B}disconnect_body`)}</p>
      {pending > 0 ? <p role="alert">{t(`${B}stranded_closes`, { count: pending })}</p> : null}
      <FieldRow label={t(`${B}type_to_confirm`, { name: confirmLabel(venueName) })}>
        {(id) => <input id={id} type="text" autoComplete="off" value={typed} disabled={working} onChange={(e) => setTyped(e.target.value)} />}
      </FieldRow>
      {keptName !== null ? (
        <SwitchRow label={t(`${B}put_back_identity`, { name: keptName })} checked={putBack} disabled={working} onChange={setPutBack} />
      ) : null}
      <div role="group" aria-label={t(`${B}manager_approves`)}>
        {holders !== null && holders.length === 0 ? <p>{t(`${B}no_managers`)}</p> : null}
        {(holders ?? []).map((h) => (
          <button key={h.id} type="button" aria-pressed={approver?.id === h.id} className={approver?.id === h.id ? 'till-button till-button--primary' : 'till-button till-button--outline'}
            disabled={working} onClick={() => { setApprover(h); setPin(''); }}>{h.name}</button>
        ))}
      </div>
      {approver ? (
        <div>
          <output aria-label={t(`${B}pin_of`, { name: approver.name })}>{pin.length ? '•'.repeat(pin.length) : '—'}</output>
          <NumericKeypad value={pin} onChange={setPin} onDone={() => void go()} doneDisabled={missing.length > 0 || working} hideActions />
        </div>
      ) : null}
      {missing.length > 0 ? <p role="status">{t(`${B}still_needed`, { items: missing.join(' · ') })}</p> : null}
      {failure ? <p role="alert">{failure}</p> : null}
    </TillDialog>
  );
}

function closeState(row: CloseQueueRow, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (row.status === 'pushed') return t(`${B}close_sent`);
  if (row.status === 'rejected') return t(`${B}close_refused`);
  return t(`${B}close_waiting`);
}

export function BackofficeTab({ kept }: { kept?: KeptIdentity }) {
  const { t } = useT();
  const [status, setStatus] = useState<BackofficeStatus | null | undefined>(undefined);
  const [venueName, setVenueName] = useState('');
  const [closes, setCloses] = useState<CloseQueueRow[]>([]);
  const [marks, setMarks] = useState<Marks | null>(null);
  const [form, setForm] = useState(false);
  const [working, setWorking] = useState(false);
  const [disconnecting, setDisconnecting] = useState(false);

  const load = useCallback(async () => {
    const [read, name, queue, held] = await Promise.all([
      backofficeStatus(),
      readSettingOrNull('venue.name').catch(() => null),
      commands.closeQueueList().catch(() => null),
      readMarks(),
    ]);
    setStatus(read);
    setVenueName(typeof name === 'string' ? name : '');
    setCloses(queue && queue.status === 'ok' ? queue.data : []);
    setMarks(held);
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (status === undefined) return <p role="status">{t('common.loading')}</p>;
  if (status === null) return <p role="alert">{t(`${B}read_failed`)}</p>;

  if (!status.paired) {
    return (
      <div className="settings-tab">
        <h2>{t(`${B}standalone_title`)}</h2>
        <p>{t(`${B}standalone_lead`)}</p>
        {form ? <PairingForm again={false} onPaired={() => { setForm(false); void load(); }} /> : (
          <>
            <button type="button" className="till-button till-button--primary" onClick={() => setForm(true)}>{t(`${B}connect`)}</button>
            <p className="settings-row__hint">{t(`${B}connect_need`)}</p>
          </>
        )}
      </div>
    );
  }

  const issues = healthIssues({ ...(marks ?? {}), mismatch: status.connectionMismatch, closes, now: Date.now() });
  const verdict = protocolVerdict(status.apiVersion);
  const pending = closes.filter((c) => c.status !== 'pushed').length;
  const syncAll = async () => {
    setWorking(true);
    const summary = await resyncNow();
    setWorking(false);
    if (summary.ok) showToast({ tone: 'success', title: t(`${B}synced`), detail: t(`${B}synced_items`, { count: summary.items ?? 0, allergens: summary.itemsWithAllergens ?? 0 }) });
    else showToast({ tone: 'error', title: summary.error ?? t(`${B}sync_failed`), ms: 10_000 });
    void load();
  };
  const repush = async (date: string) => {
    setWorking(true);
    const report = await runClosePush();
    setWorking(false);
    for (const p of report.pushed) if (p.date === date) showToast({ tone: 'success', title: t(`${B}close_synced`, { date }) });
    for (const r of report.rejected) showToast({ tone: 'error', title: t(`${B}close_needs_manager`, { date: r.date }), detail: r.reason, ms: 15_000 });
    for (const r of report.retrying) showToast({ tone: 'info', title: t(`${B}close_will_retry`, { date: r.date }), detail: r.reason });
    void load();
  };
  const retry = async (row: CloseQueueRow) => {
    const built = await buildClose(row.businessDate);
    if (!built.ok) {
      showToast({ tone: 'error', title: built.error });
      return;
    }
    await repush(row.businessDate);
  };

  return (
    <div className="settings-tab">
      <h2 data-severity={severityOf(issues)}>{t(`${B}configured`, { host: isolateLtr(status.host ?? '') })}</h2>
      <p>{t(`${B}location`)} {venueName}</p>
      {issues.length > 0 ? (
        <ul aria-label={t(`${B}health`)}>{issues.map((i) => <li key={i.id}>{issueText(i, t)}</li>)}</ul>
      ) : <p role="status">{t(`${B}health_ok`)}</p>}
      <p>{status.apiVersion ? t(`${B}api_version`, { version: status.apiVersion }) : t(`${B}api_unreported`)}</p>
      {verdict === 'ahead' || verdict === 'behind' || verdict === 'unsupported'
        ? <p>{t(`${B}api_${verdict}`, { version: status.apiVersion ?? '', supported: SUPPORTED_PROTOCOL })}</p> : null}
      <div className="settings-actions">
        <button type="button" className="till-button till-button--primary" disabled={working} onClick={() => void syncAll()}>{t(`${B}sync_all`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => setForm(!form)}>{t(`${B}repair_link`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => setDisconnecting(true)}>{t(`${B}disconnect`)}</button>
      </div>
      {form ? <PairingForm again onPaired={() => { setForm(false); void load(); }} /> : null}
      <section aria-label={t(`${B}closes`)}>
        <h3>{t(`${B}closes`)}</h3>
        {closes.length === 0 ? <p>{t(`${B}closes_none`)}</p> : (
          <ul>
            {closes.map((row) => (
              <li key={row.businessDate}>
                <span>{row.businessDate}</span> <span>{closeState(row, t)}</span> <span>{t(`${B}attempts`, { count: row.attempts })}</span>
                {row.lastError ? <span> — {row.lastError}</span> : null}
                <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void retry(row)}>{t(`${B}repush`)}</button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {disconnecting ? <DisconnectDialog venueName={venueName} pending={pending} kept={kept} onClose={() => setDisconnecting(false)} onDone={() => { setDisconnecting(false); void load(); }} /> : null}
    </div>
  );
}

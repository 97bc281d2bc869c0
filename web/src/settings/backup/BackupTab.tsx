// Settings → Backup: the copies kept on this device, the archives at the off-site destination,
// the destination itself with its passphrase and recovery sheet, and the restore of either kind.
// The passphrase is typed here and handed straight to the back end's secret store; this page
// keeps it only while a field or the print dialog holds it, and never in the page's store.
import { useCallback, useEffect, useState } from 'react';

import { press } from '../../ui/two-press';
import { formatDateOnly, formatDateTime } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { BackupFile, OffsiteArchive, OffsiteStatus } from '../../generated/records';
import { useT } from '../../i18n/react';
import { LoadFailedNotice } from '../../notices';
import { readDocumentSetup } from '../../documents/document-setup';
import { printTablePage } from '../../printing/pages';
import { readSetting } from '../../platform/client';
import { writeSetting, writeSettingEntries } from '../../platform/settings';
import { showToast } from '../../platform/toasts';
import { staffState } from '../../staff/state';
import { TillDialog } from '../../ui/Dialog';
import { useOneAtATime } from '../../ui/one-at-a-time';
import { NumericKeypad } from '../../ui/NumericKeypad';
import { PIN_MIN, pinProof } from '../../staff/pin';
import { FieldRow, SwitchRow } from '../../ui/settings-rows';
import { RestoreDialog, type RestoreTarget } from './RestoreDialog';
import {
  custodyOf, custodySince, destinationOf, destinationText, EMPTY_FORM, localDestination, messageOf, PASSPHRASE_KEY, recoverySheet, settle, stillNeeded,
  type Custody, type DestinationForm,
} from './rules';
import './backup.css';

const B = 'corvanto.backup.';
const D = 'corvanto.data.';
const actor = () => staffState.get().staff?.id ?? '';
const whenText = (instant: string | null) => (instant && instant.includes('T') ? formatDateTime(instant) : null);

const storePassphrase = (value: string | null) => settle(commands.setSecret({ key: PASSPHRASE_KEY, value, actorStaffId: actor() }));

/** Prints the sheet on this device's document printer; a toast tells how it went. */
async function printSheet(passphrase: string, destination: string, t: (key: string, values?: Record<string, unknown>) => string): Promise<boolean> {
  try {
    const setup = await readDocumentSetup();
    const page = recoverySheet({
      headerLines: setup.settings.headerLines ?? [], venueName: setup.ctx.venueName, printedOn: formatDateOnly(new Date()), passphrase, destination, t,
    });
    if (!(await printTablePage(page, t(`${B}sheet_title`)))) {
      showToast({ tone: 'error', title: t(`${B}sheet_no_printer`), ms: 8000 });
      return false;
    }
    showToast({ tone: 'success', title: t(`${B}sheet_printed`) });
    return true;
  } catch (failure) {
    showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    return false;
  }
}

function TwoPressButton({ label, disabled, onAct }: { label: string; disabled: boolean; onAct: () => void }) {
  const { t } = useT();
  const [armedAt, setArmedAt] = useState<number | null>(null);
  useEffect(() => {
    if (armedAt === null) return;
    const timer = window.setTimeout(() => setArmedAt(null), 3000 - (Date.now() - armedAt));
    return () => window.clearTimeout(timer);
  }, [armedAt]);
  return (
    <button type="button" className="till-button till-button--outline" disabled={disabled} onClick={() => {
      const next = press(armedAt, Date.now());
      setArmedAt(next.armedAt);
      if (next.act) onAct();
    }}>
      {armedAt === null ? label : t('common.confirm')}
    </button>
  );
}

type Offsite = { status: OffsiteStatus; stored: boolean; custody: Custody | null; reachable: boolean | null; probeError: string | null };

async function readOffsite(): Promise<Offsite | string> {
  const [status, stored, custody] = await Promise.all([
    settle(commands.offsiteStatus()), settle(commands.secretIsSet({ key: PASSPHRASE_KEY })), readSetting('backup.custody').catch(() => null),
  ]);
  if (status.status === 'error') return messageOf(status.error);
  const out: Offsite = { status: status.data, stored: stored.status === 'ok' && stored.data, custody: custodyOf(custody), reachable: null, probeError: null };
  const destination = destinationOf(status.data.destination);
  if (destination) {
    const probe = await settle(commands.offsiteProbe({ destination }));
    out.reachable = probe.status === 'ok';
    out.probeError = probe.status === 'error' ? messageOf(probe.error) : null;
  }
  return out;
}

function DestinationSetup({ busy, run, reload }: { busy: boolean; run: (act: () => Promise<void>) => void; reload: () => void }) {
  const { t } = useT();
  const [form, setForm] = useState<DestinationForm>(EMPTY_FORM);
  const edit = (change: Partial<DestinationForm>) => setForm((f) => ({ ...f, ...change }));
  const missing = stillNeeded(form);
  const matching = form.pass !== '' && form.pass === form.confirm;

  const choose = () => run(async () => {
    const picked = await commands.pickFolder().catch(() => null);
    if (typeof picked === 'string' && picked !== '') edit({ folder: picked });
  });
  const print = () => run(async () => {
    if (await printSheet(form.pass, form.folder.trim(), t)) edit({ sheetPrinted: true });
  });
  const save = () => run(async () => {
    const destination = localDestination(form.folder);
    const probe = await settle(commands.offsiteProbe({ destination }));
    if (probe.status === 'error') {
      showToast({ tone: 'error', title: messageOf(probe.error) });
      return;
    }
    const encrypted = form.encrypt && form.pass !== '';
    if (encrypted && (form.pass !== form.confirm || (!form.sheetPrinted && !form.elsewhere))) return;
    try {
      await writeSettingEntries(actor(), [
        ['backup.destination', destination],
        ['backup.encrypted', encrypted],
        ['backup.custody', encrypted ? custodySince(form.sheetPrinted ? 'sheet' : 'elsewhere', new Date()) : null],
      ]);
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
      return;
    }
    const stored = await storePassphrase(encrypted ? form.pass : null);
    if (stored.status === 'error') {
      showToast({ tone: 'error', title: messageOf(stored.error) });
      return;
    }
    setForm(EMPTY_FORM);
    showToast({ tone: 'success', title: t(`${B}off_saved`) });
    reload();
  });

  return (
    <div className="backup-form">
      <p className="settings-row__hint">{t(`${B}off_offer`)}</p>
      <FieldRow label={t(`${B}off_folder`)} hint={t(`${B}off_folder_hint`)}>
        {(id) => (
          <div className="backup-form__folder">
            <input id={id} type="text" value={form.folder} disabled={busy} onChange={(e) => edit({ folder: e.target.value })} />
            <button type="button" className="till-button till-button--outline" disabled={busy} onClick={choose}>{t(`${B}off_browse`)}</button>
          </div>
        )}
      </FieldRow>
      <SwitchRow label={t(`${B}off_encrypt`)} hint={t(form.encrypt ? `${B}off_encrypt_hint_on` : `${B}off_encrypt_hint`)} checked={form.encrypt} disabled={busy}
        onChange={(encrypt) => edit({ encrypt })} />
      {form.encrypt ? (
        <>
          <FieldRow label={t(`${B}off_pass`)} hint={t(`${B}off_pass_hint`)}>
            {(id) => <input id={id} type="password" autoComplete="new-password" value={form.pass} disabled={busy} onChange={(e) => edit({ pass: e.target.value, sheetPrinted: false })} />}
          </FieldRow>
          <FieldRow label={t(`${B}off_pass_confirm`)} hint={form.confirm !== '' && !matching ? t(`${B}off_pass_mismatch`) : undefined}>
            {(id) => <input id={id} type="password" autoComplete="new-password" value={form.confirm} disabled={busy} onChange={(e) => edit({ confirm: e.target.value, sheetPrinted: false })} />}
          </FieldRow>
          <div className="backup-form__custody" role="group" aria-label={t(`${B}custody_title`)}>
            <p className="settings-row__hint">{t(`${B}custody_hint`)}</p>
            <button type="button" className="till-button till-button--outline" disabled={busy || !matching} onClick={print}>
              {t(`${B}sheet_print`)}
            </button>
            {form.sheetPrinted ? <span className="settings-badge">{t(`${B}sheet_done_badge`)}</span> : null}
            <label className="backup-form__check">
              <input type="checkbox" checked={form.elsewhere} disabled={busy} onChange={(e) => edit({ elsewhere: e.target.checked })} />
              <span>{t(`${B}custody_elsewhere`)}</span>
            </label>
          </div>
        </>
      ) : null}
      {missing.length > 0 ? (
        <p className="backup-form__missing" role="status">{t(`${B}still_needed`, { items: missing.map((key) => t(`${B}${key}`)).join(' · ') })}</p>
      ) : null}
      <button type="button" className="till-button till-button--primary" disabled={busy || missing.length > 0} onClick={save}>{t(`${B}off_save`)}</button>
    </div>
  );
}

function ReprintDialog({ destination, onClose, onPrinted }: { destination: string; onClose: () => void; onPrinted: () => void }) {
  const { t } = useT();
  const [pass, setPass] = useState('');
  const [working, setWorking] = useState(false);
  const [wrong, setWrong] = useState(false);
  const print = async () => {
    if (working || pass === '') return;
    setWorking(true);
    const matches = await settle(commands.offsitePassphraseMatches({ passphrase: pass, actorStaffId: actor() }));
    if (matches.status === 'error') showToast({ tone: 'error', title: messageOf(matches.error) });
    else if (!matches.data) setWrong(true);
    else if (await printSheet(pass, destination, t)) {
      setPass('');
      onPrinted();
      return;
    }
    setPass('');
    setWorking(false);
  };
  return (
    <TillDialog title={t(`${B}sheet_print`)} onClose={() => !working && onClose()} footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={working || pass === ''} onClick={() => void print()}>{t(`${B}sheet_print`)}</button>
      </>
    )}>
      <FieldRow label={t(`${B}sheet_ask_pass`)}>
        {(id) => <input id={id} type="password" autoComplete="off" value={pass} disabled={working} onChange={(e) => { setPass(e.target.value); setWrong(false); }} />}
      </FieldRow>
      {wrong ? <p role="alert">{t(`${B}sheet_wrong_pass`)}</p> : null}
    </TillDialog>
  );
}

function OffsiteConfigured({ offsite, busy, run, reload }: { offsite: Offsite; busy: boolean; run: (act: () => Promise<void>) => void; reload: () => void }) {
  const { t } = useT();
  const { status, custody } = offsite;
  const destination = destinationOf(status.destination);
  const [pass, setPass] = useState('');
  const [reprint, setReprint] = useState(false);
  const text = destination ? destinationText(destination) : '';
  const usable = offsite.stored || !status.encrypted;

  const backUp = () => run(async () => {
    const report = await settle(commands.offsiteBackupNow());
    if (report.status === 'error') {
      showToast({ tone: 'error', title: messageOf(report.error) });
    } else if (report.data.error) {
      showToast({ tone: 'error', title: t(`${B}off_built_queued`, { reason: report.data.error }), ms: 10000 });
    } else {
      const { uploaded, built, photosUploaded, photosSkipped } = report.data;
      const name = uploaded[uploaded.length - 1] ?? built?.name ?? '';
      showToast({ tone: 'success', title: t(`${B}off_done`, { name, uploaded: photosUploaded, held: photosSkipped }), ms: 10000 });
    }
    reload();
  });
  const remove = () => run(async () => {
    try {
      await writeSettingEntries(actor(), [['backup.destination', null]]);
      await storePassphrase(null);
      await writeSettingEntries(actor(), [['backup.encrypted', null], ['backup.custody', null]]);
      showToast({ tone: 'success', title: t(`${B}off_removed`) });
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    }
    reload();
  });
  const storeTyped = () => run(async () => {
    const stored = await storePassphrase(pass);
    setPass('');
    if (stored.status === 'error') showToast({ tone: 'error', title: messageOf(stored.error) });
    reload();
  });
  const printed = () => run(async () => {
    setReprint(false);
    try {
      await writeSetting(actor(), 'backup.custody', custodySince('sheet', new Date()));
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    }
    reload();
  });

  const custodyLine = !status.encrypted ? t(`${B}off_plain`)
    : custody?.kind === 'sheet' ? t(`${B}custody_is_sheet`, { when: formatDateTime(custody.at) })
    : custody?.kind === 'elsewhere' ? t(`${B}custody_is_elsewhere`, { when: formatDateTime(custody.at) })
    : t(`${B}custody_unknown`);

  return (
    <div className="backup-offsite">
      <p className="backup-offsite__where">
        <span>{text}</span>{' '}
        <span className={offsite.reachable ? 'settings-badge' : 'settings-badge settings-badge--warning'}>{t(offsite.reachable ? `${B}off_connected` : `${B}off_configured`)}</span>
      </p>
      {offsite.probeError ? <p className="backup-offsite__warning" role="alert">{offsite.probeError}</p> : null}
      <p>{status.lastOk ? t(`${B}off_last_ok`, { when: formatDateTime(status.lastOk) }) : t(`${B}off_never`)}</p>
      {status.queued > 0 ? <p>{t(`${B}off_queued`, { count: status.queued })}</p> : null}
      {status.lastError ? <p className="backup-offsite__warning">{t(`${B}off_last_error`, { reason: status.lastError })}</p> : null}
      <p>{custodyLine}</p>
      {usable ? (
        <div className="backup-actions">
          <button type="button" className="till-button till-button--primary" disabled={busy} onClick={backUp}>{t(busy ? `${B}off_backing_up` : `${B}off_backup_now`)}</button>
          {status.encrypted ? <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setReprint(true)}>{t(`${B}sheet_print`)}</button> : null}
          <TwoPressButton label={t(`${B}off_remove`)} disabled={busy} onAct={remove} />
        </div>
      ) : (
        <div className="backup-form">
          <p className="backup-offsite__warning" role="alert">
            {t(`${B}off_pass_missing`)}
            {custody?.kind === 'sheet' ? ` ${t(`${B}custody_look_sheet`, { when: formatDateTime(custody.at) })}` : ''}
          </p>
          <FieldRow label={t(`${B}off_pass`)}>
            {(id) => <input id={id} type="password" autoComplete="off" value={pass} disabled={busy} onChange={(e) => setPass(e.target.value)} />}
          </FieldRow>
          <div className="backup-actions">
            <button type="button" className="till-button till-button--primary" disabled={busy || pass === ''} onClick={storeTyped}>{t(`${B}off_save`)}</button>
            <TwoPressButton label={t(`${B}off_remove`)} disabled={busy} onAct={remove} />
          </div>
        </div>
      )}
      {reprint ? <ReprintDialog destination={text} onClose={() => setReprint(false)} onPrinted={printed} /> : null}
    </div>
  );
}

function OffsiteBlock({ busy, run, revision, reload }: { busy: boolean; run: (act: () => Promise<void>) => void; revision: number; reload: () => void }) {
  const { t } = useT();
  const [offsite, setOffsite] = useState<Offsite | string | null>(null);
  useEffect(() => {
    let live = true;
    void readOffsite().then((read) => {
      if (!live) return;
      setOffsite(read);
      window.dispatchEvent(new Event('corvanto:offsite-changed'));
    });
    return () => {
      live = false;
    };
  }, [revision]);
  return (
    <section className="settings-section backup-section" aria-labelledby="backup-off-title">
      <h3 id="backup-off-title">{t(`${B}off_title`)}</h3>
      {offsite === null ? null
        : typeof offsite === 'string' ? <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={offsite} onRetry={reload} />
        : destinationOf(offsite.status.destination) === null ? <DestinationSetup busy={busy} run={run} reload={reload} />
        : <OffsiteConfigured offsite={offsite} busy={busy} run={run} reload={reload} />}
    </section>
  );
}

function ExportDialog({ name, onClose }: { name: string; onClose: () => void }) {
  const { t } = useT();
  const [pin, setPin] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const staffId = actor();
  const ready = staffId !== '' && pin.length >= PIN_MIN && !working;
  const go = async () => {
    if (!ready) return;
    setWorking(true);
    setFailure(null);
    const proof = await pinProof(pin);
    setPin('');
    const done = await settle(commands.exportBackup({ name, actorStaffId: staffId, pinProof: proof }));
    setWorking(false);
    if (done.status === 'error') {
      setFailure(messageOf(done.error));
      return;
    }
    showToast({ tone: 'success', title: t(`${D}exported`, { path: done.data }), ms: 10000 });
    onClose();
  };
  return (
    <TillDialog title={t(`${D}export_pin_title`)} onClose={() => !working && onClose()} footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void go()}>{t(working ? `${D}exporting` : `${D}export`)}</button>
      </>
    )}>
      <p>{t(`${D}export_pin_hint`)}</p>
      <div className="backup-pin">
        <output aria-label={t(`${D}pin_label`, { name: staffState.get().staff?.name ?? '' })}>{pin.length ? '•'.repeat(pin.length) : '—'}</output>
        <NumericKeypad value={pin} onChange={setPin} onDone={() => void go()} doneDisabled={!ready} hideActions />
      </div>
      {failure ? <p role="alert">{failure}</p> : null}
    </TillDialog>
  );
}

const reasonLabel = (reason: string | null, t: (key: string) => string) => {
  if (!reason) return '';
  const key = `${D}reason_${reason}`;
  const text = t(key);
  return text === key ? reason : text;
};

export function BackupTab({ master }: { master: boolean }) {
  const { t } = useT();
  const [revision, setRevision] = useState(0);
  const [backups, setBackups] = useState<BackupFile[] | null>(null);
  const [archives, setArchives] = useState<OffsiteArchive[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const { busy, run } = useOneAtATime();
  const [restoring, setRestoring] = useState<RestoreTarget | null>(null);
  const [exporting, setExporting] = useState<string | null>(null);
  const reload = useCallback(() => setRevision((r) => r + 1), []);

  useEffect(() => {
    let live = true;
    void Promise.all([settle(commands.listBackups()), master ? settle(commands.offsiteListArchives()) : Promise.resolve(null)]).then(([local, remote]) => {
      if (!live) return;
      if (local.status === 'ok') {
        setBackups(local.data);
        setFailure(null);
      } else setFailure(messageOf(local.error));
      setArchives(remote?.status === 'ok' ? remote.data : []);
    });
    return () => {
      live = false;
    };
  }, [revision, master]);

  const backUpNow = () => run(async () => {
    const made = await settle(commands.createBackup({ reason: 'manual', actorStaffId: actor() }));
    if (made.status === 'error') showToast({ tone: 'error', title: messageOf(made.error) });
    else showToast({ tone: 'success', title: t(`${D}backup_created`, { name: made.data.name }) });
    reload();
  });
  const remove = (name: string) => run(async () => {
    const gone = await settle(commands.deleteBackup({ name, actorStaffId: actor() }));
    if (gone.status === 'error') showToast({ tone: 'error', title: messageOf(gone.error) });
    reload();
  });

  if (backups === null && failure !== null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={failure} onRetry={reload} />;
  }
  return (
    <div className="settings-stack backup-tab">
      {master ? <OffsiteBlock busy={busy} run={run} revision={revision} reload={reload} /> : <p className="settings-row__hint">{t(`${B}off_replica`)}</p>}
      {failure !== null ? <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={failure} onRetry={reload} stale /> : null}
      <section className="settings-section backup-section" aria-labelledby="backup-auto-title">
        <h3 id="backup-auto-title">{t(`${B}auto_title`)}</h3>
        <p className="settings-row__hint">{t(`${B}auto_summary`)}</p>
      </section>
      <section className="settings-section backup-section" aria-labelledby="backup-list-title">
        <h3 id="backup-list-title">{t(`${B}snapshots`)}</h3>
        <div className="backup-actions">
          <button type="button" className="till-button till-button--primary" disabled={busy} onClick={backUpNow}>{t(busy ? `${D}backing_up` : `${D}backup_now`)}</button>
        </div>
        {(backups ?? []).length === 0 ? <p>{t(`${D}no_backups`)}</p> : null}
        <ul className="backup-list" aria-label={t(`${B}snapshots`)}>
          {(backups ?? []).map((b) => (
            <li key={`local-${b.name}`} className="backup-list__item">
              <div className="backup-list__what">
                <strong>{whenText(b.createdAt) ?? b.name}</strong>
                <span>{[`${Math.max(1, Math.round(b.bytes / 1024))} KB`, b.appVersion ? `v${b.appVersion}` : '', reasonLabel(b.reason, t), t(`${B}on_this_device`)].filter(Boolean).join(' · ')}</span>
              </div>
              <div className="backup-actions">
                <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setRestoring({ kind: 'local', name: b.name, taken: whenText(b.createdAt) ?? b.name })}>{t(`${D}restore`)}</button>
                <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setExporting(b.name)}>{t(`${D}export`)}</button>
                <TwoPressButton label={t('common.delete')} disabled={busy} onAct={() => remove(b.name)} />
              </div>
            </li>
          ))}
          {archives.map((a) => (
            <li key={`archive-${a.name}`} className="backup-list__item">
              <div className="backup-list__what">
                <strong>{whenText(a.createdAt) ?? a.name}</strong>
                <span>{t(`${B}off_at_destination`)}</span>
              </div>
              <div className="backup-actions">
                <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setRestoring({ kind: 'archive', name: a.name, taken: whenText(a.createdAt) ?? a.name })}>{t(`${D}restore`)}</button>
              </div>
            </li>
          ))}
        </ul>
      </section>
      {restoring ? <RestoreDialog target={restoring} master={master} onClose={() => setRestoring(null)} /> : null}
      {exporting ? <ExportDialog name={exporting} onClose={() => setExporting(null)} /> : null}
    </div>
  );
}

// The settings tab "b2b": the revenue-service documents on or off, whether their screen is in the
// rail, what the waybill sheet proposes, and the service account. The service user's name, number
// and taxpayer stay in this window's store; its password goes to the back end's secret store and
// is never read back. Saving an account checks it at once, and the line staff read is kept. The
// switches write at once; the waybill defaults are a draft the settings page's save bar saves.
import { useEffect, useRef, useState } from 'react';

import { checkAccount, serviceUserName } from './account';
import { relayHttp } from '../tax-documents/bridge';
import { TRANSPORT_KINDS, WAYBILL_TYPES, type WaybillDefaults } from '../tax-documents/drafts';
import {
  ACCOUNT_KEY, CREDENTIAL_KEY, TEST_RESULT_KEY, drainDocuments, readDocumentSettings, readTerminalAccount, type DocumentSettings, type TerminalAccount,
} from '../tax-documents/terminal';
import { freshPlaceholder } from '../mail/deliver';
import { listen } from '../events';
import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { LoadFailedNotice } from '../notices';
import { writeSetting } from '../platform/settings';
import { store } from '../store';
import { settingsActor } from '../staff/settings-actor';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

const S = 'corvanto.b2b_tab.';

export type Loaded = { settings: DocumentSettings; held: TerminalAccount; line: { ok: boolean | null; line: string } | null };

async function loadTab(): Promise<Loaded> {
  const [settings, held, line] = await Promise.all([readDocumentSettings(), readTerminalAccount(), store.getItem(TEST_RESULT_KEY)]);
  const kept = typeof line === 'object' && line !== null && 'line' in line && typeof line.line === 'string' ? { ok: 'ok' in line && typeof line.ok === 'boolean' ? line.ok : null, line: line.line } : null;
  return { settings, held, line: kept };
}

// A stored start address is trimmed, so a draft that differs only by its surrounding spaces is unchanged.
const sameDefaults = (a: WaybillDefaults, b: WaybillDefaults) =>
  a.waybillType === b.waybillType && a.transId === b.transId && a.startAddress.trim() === b.startAddress.trim();

// Checks the stored user; a user of another taxpayer is dropped right after saving.
async function checkStoredAccount(su: string, companyId: string | null, justSaved: boolean): Promise<void> {
  const { result, account } = await checkAccount(relayHttp, su, freshPlaceholder, companyId, formatDateTime(new Date()), justSaved);
  if (account) await store.setItem(ACCOUNT_KEY, account);
  else {
    await store.removeItem(ACCOUNT_KEY);
    await commands.setSecret({ key: CREDENTIAL_KEY, value: null, actorStaffId: settingsActor() });
  }
  await store.setItem(TEST_RESULT_KEY, result);
  if (result.ok === true) void drainDocuments();
}

/** The account the tab checks by itself: the documents on, one stored but not complete, its last check not failed. */
export function waitingAccount(l: Loaded | null): string | null {
  if (!l || !l.settings.on || !l.held.account || !l.held.secretStored || l.held.complete || l.line?.ok === false) return null;
  return l.held.account.su;
}

// The service users this window has checked on opening the tab, once each.
const checkedOnOpen = new Set<string>();

/** `readOnly`: the settings frame opened the tab for someone who may look but not change the account or the defaults. */
export function B2bTab({ readOnly }: { readOnly: boolean }) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [user, setUser] = useState('');
  const [password, setPassword] = useState('');
  const [draft, setDraft] = useState<WaybillDefaults | null>(null);
  const [working, setWorking] = useState(false);
  const dirty = loaded !== null && draft !== null && !sameDefaults(draft, loaded.settings.defaults);
  // A read after a switch or an account change keeps defaults being edited; an unedited draft follows what is stored.
  const editing = useRef(false);
  editing.current = dirty;
  const load = () => {
    setFailed(null);
    loadTab().then((l) => {
      setLoaded(l);
      setUser(l.held.account?.su ?? '');
      if (!editing.current) setDraft(l.settings.defaults);
    }, (failure: unknown) => setFailed(errorText(failure)));
  };
  useEffect(load, []);
  useSettingsSection('b2b', {
    isDirty: dirty,
    problems: [],
    submit: async () => {
      if (!draft || !loaded) return;
      const next = { ...draft, startAddress: draft.startAddress.trim() };
      await writeSetting(settingsActor(), 'b2b.waybillDefaults', next);
      editing.current = false;
      setDraft(next);
      setLoaded((l) => (l ? { ...l, settings: { ...l.settings, defaults: next } } : l));
    },
    reset: () => loaded && setDraft(loaded.settings.defaults),
  }, { label: t('corvanto.settings_nav.b2b') });
  // A saved account the service could not be asked about is checked when the tab opens (once per
  // service user) and whenever the window is live again.
  const latest = useRef<Loaded | null>(null);
  latest.current = loaded;
  const recheck = (onOpen: boolean) => {
    const su = waitingAccount(latest.current);
    if (su === null || !latest.current || (onOpen && checkedOnOpen.has(su))) return;
    if (onOpen) checkedOnOpen.add(su);
    const companyId = latest.current.settings.companyId;
    setWorking(true);
    void checkStoredAccount(su, companyId, false).catch(() => undefined).finally(() => {
      setWorking(false);
      load();
    });
  };
  useEffect(() => recheck(true), [loaded]);
  useEffect(() => listen('corvanto://status', (word) => word === 'live' && recheck(false)), []);
  if (failed !== null) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={failed || null} onRetry={load} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;
  const { settings, held } = loaded;
  const couldNot = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : t(`${S}not_saved`));

  const choose = async (write: () => Promise<void>) => {
    try {
      await write();
      setNotice(null);
    } catch (failure) {
      setNotice(couldNot(failure));
    }
    load();
  };

  const check = (su: string, justSaved: boolean) => checkStoredAccount(su, settings.companyId, justSaved);
  const run = async (work: () => Promise<void>) => {
    setWorking(true);
    setNotice(null);
    try {
      await work();
    } catch (failure) {
      setNotice(couldNot(failure));
    } finally {
      setWorking(false);
      load();
    }
  };
  const save = () => run(async () => {
    const su = serviceUserName(user, settings.companyId);
    if (su === null) throw new Error(t(`${S}needs_company`));
    const answer = await commands.setSecret({ key: CREDENTIAL_KEY, value: password, actorStaffId: settingsActor() });
    if (answer.status === 'error') throw new Error(errorText(answer.error) || t(`${S}not_saved`));
    setPassword('');
    await store.setItem(ACCOUNT_KEY, { su, unId: '', tin: '' });
    await store.removeItem(TEST_RESULT_KEY);
    await check(su, true);
  });
  const forget = () => run(async () => {
    const answer = await commands.setSecret({ key: CREDENTIAL_KEY, value: null, actorStaffId: settingsActor() });
    if (answer.status === 'error') throw new Error(errorText(answer.error) || t(`${S}not_saved`));
    await store.removeItem(ACCOUNT_KEY);
    await store.removeItem(TEST_RESULT_KEY);
    setUser('');
  });
  const stored = held.account !== null && held.secretStored;
  const defaults = draft ?? settings.defaults;
  const edit = (change: Partial<WaybillDefaults>) => setDraft({ ...defaults, ...change });
  return (
    <fieldset className="settings-stack settings-readonly" disabled={readOnly}>
      <section className="settings-block">
        <h2 className="settings-block__title">{t(`${S}title`)}</h2>
        <p className="settings-row__hint">{t(`${S}description`)}</p>
        <SwitchRow label={t(`${S}enabled`)} checked={settings.on} disabled={settings.country !== 'GE' || settings.currency !== 'GEL'}
          hint={settings.country !== 'GE' || settings.currency !== 'GEL' ? t(`${S}only_ge`) : undefined}
          onChange={(on) => void choose(() => writeSetting(settingsActor(), 'b2b.enabled', on))} />
        <SwitchRow label={t(`${S}in_rail`)} hint={t(`${S}in_rail_hint`)} checked={settings.inRail}
          onChange={(on) => void choose(() => writeSetting(settingsActor(), 'b2b.inRail', on))} />
        {notice !== null ? <p role="alert">{notice}</p> : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}account_title`)}>
        <h2 className="settings-block__title">{t(`${S}account_title`)}</h2>
        <p className="settings-row__hint">{t(`${S}account_hint`)}</p>
        <FieldRow label={t(`${S}service_user`)} hint={t(`${S}service_user_hint`)}>
          {(id) => <input id={id} type="text" autoComplete="off" value={user} onChange={(e) => setUser(e.target.value)} />}
        </FieldRow>
        <FieldRow label={t(`${S}password`)} hint={stored ? t(`${S}password_saved`) : undefined}>
          {(id) => <input id={id} type="password" autoComplete="off" value={password} onChange={(e) => setPassword(e.target.value)} />}
        </FieldRow>
        <div className="settings-row">
          <div className="settings-row__control">
            <button type="button" className="till-button till-button--primary" disabled={working || user.trim() === '' || password === ''} onClick={() => void save()}>
              {working ? t('corvanto.order.working') : t(`${S}save_check`)}
            </button>
            {stored ? (
              <>
                <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void run(() => check(held.account!.su, false))}>
                  {t(`${S}check_again`)}
                </button>
                <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void forget()}>
                  {t(`${S}forget`)}
                </button>
              </>
            ) : null}
          </div>
        </div>
        {loaded.line ? <p role="status" aria-label={t(`${S}check_result`)}>{loaded.line.line}</p> : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}waybill_title`)}>
        <h2 className="settings-block__title">{t(`${S}waybill_title`)}</h2>
        <FieldRow label={t(`${S}waybill_type`)}>
          {(id) => <Choice id={id} value={defaults.waybillType} options={WAYBILL_TYPES.map((type) => ({ value: type, label: t(`${S}waybill_type_${type}`) }))}
            onChange={(waybillType) => edit({ waybillType })} />}
        </FieldRow>
        <FieldRow label={t(`${S}transport`)}>
          {(id) => <Choice id={id} value={defaults.transId} options={TRANSPORT_KINDS.map((kind) => ({ value: kind, label: t(`${S}transport_${kind}`) }))}
            onChange={(transId) => edit({ transId })} />}
        </FieldRow>
        <FieldRow label={t(`${S}start_address`)} hint={t(`${S}start_address_hint`)}>
          {(id) => <input id={id} type="text" value={defaults.startAddress} onChange={(e) => edit({ startAddress: e.target.value })} />}
        </FieldRow>
      </section>
    </fieldset>
  );
}

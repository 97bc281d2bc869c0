// The settings tab "email": e-mail on or off, how mail leaves (the venue's SMTP server or a web
// mail service) with its password or key, the sender, where drawer-close reports go, which
// documents may be e-mailed, a test mail through the outbox, and the outbox itself. Texts are
// written when their field is left, choices at once; the password or key goes to the back end's
// secret store and is never read back into this window.
import { useEffect, useState } from 'react';

import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { errorText } from '../logger';
import { LoadFailedNotice } from '../notices';
import { writeSetting, type SettingKey, type SettingValue } from '../platform/settings';
import { store } from '../store';
import { settingsActor } from '../staff/settings-actor';
import { EmailOutbox } from './EmailOutbox';
import { isRecipientForm } from '../mail/compose';
import { drainOutbox, isUsable, secretKeyOf } from '../mail/drain';
import type { EmailTransport } from '../generated/records';
import { freshTransport, isTransportKind, proposedPort, TRANSPORT_KINDS, type TransportKind } from '../documents/mail-rules';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { readEmailSettings, sendTestMail, type EmailSettings, TEST_RESULT_KEY } from '../documents/mail';

const S = 'corvanto.email_tab.';
const DOCUMENT_KINDS = ['receipt', 'bill', 'check', 'purchase_order'] as const;

type Loaded = { settings: EmailSettings; secretStored: boolean; testLine: string | null };

async function secretStored(kind: string): Promise<boolean> {
  const answer = await commands.secretIsSet({ key: secretKeyOf(kind) });
  if (answer.status === 'error') throw new Error(errorText(answer.error));
  return answer.data;
}

async function loadTab(): Promise<Loaded> {
  const settings = await readEmailSettings();
  const [stored, testLine] = await Promise.all([secretStored(settings.transport?.kind ?? 'smtp'), store.getItem<string>(TEST_RESULT_KEY)]);
  return { settings, secretStored: stored, testLine: typeof testLine === 'string' ? testLine : null };
}

/** A text field written when it is left, and only when it changed; a refused write shows why and puts the stored text back. */
function TextSetting({ label, hint, saved, type = 'text', inputMode, onSave }: {
  label: string; hint?: string; saved: string; type?: string; inputMode?: 'numeric' | 'email'; onSave: (text: string) => Promise<string | null>;
}) {
  const [text, setText] = useState(saved);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => setText(saved), [saved]);
  const leave = async () => {
    if (text === saved) return;
    const refused = await onSave(text);
    setProblem(refused);
    if (refused !== null) setText(saved);
  };
  return (
    <FieldRow label={label} hint={problem ? <span role="alert">{problem}</span> : hint}>
      {(id) => <input id={id} type={type} inputMode={inputMode} value={text} onChange={(e) => setText(e.target.value)} onBlur={() => void leave()} />}
    </FieldRow>
  );
}

export function EmailTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [secret, setSecret] = useState('');
  const [replacing, setReplacing] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [testTo, setTestTo] = useState('');
  const [testing, setTesting] = useState(false);
  // A read that fails, also the one after a refused choice, shows its failure in place of the tab.
  const read = useLoaderInto(loadTab, 'e-mail settings', setLoaded);
  if (read.error !== null && !read.pending) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={read.error || null} onRetry={read.reload} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;
  const { settings } = loaded;
  const transport = settings.transport;
  const couldNot = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : t(`${S}not_saved`));
  const patch = (next: Partial<EmailSettings>, stored?: boolean) =>
    setLoaded((l) => (l ? { ...l, settings: { ...l.settings, ...next }, secretStored: stored ?? l.secretStored } : l));

  /** Writes one setting as the person signed in; the refusal's words, or null when written. */
  const write = async <K extends SettingKey>(key: K, value: SettingValue<K>, next: Partial<EmailSettings>): Promise<string | null> => {
    try {
      await writeSetting(settingsActor(), key, value);
      patch(next);
      return null;
    } catch (failure) {
      return couldNot(failure);
    }
  };
  /** A choice is written at once; a refused one shows why and the stored value is read again. */
  const choose = async <K extends SettingKey>(key: K, value: SettingValue<K>, next: Partial<EmailSettings>) => {
    const refused = await write(key, value, next);
    setNotice(refused);
    if (refused !== null) read.reload();
  };
  const writeTransport = (next: EmailTransport) => write('email.transport', next, { transport: next });
  const chooseKind = async (kind: TransportKind) => {
    const next = freshTransport(kind);
    const refused = await writeTransport(next);
    setNotice(refused);
    if (refused !== null) return read.reload();
    setSecret('');
    setReplacing(false);
    patch({}, await secretStored(kind).catch(() => false));
  };
  const saveSecret = async (value: string | null) => {
    if (!transport) return;
    const answer = await commands.setSecret({ key: secretKeyOf(transport.kind), value, actorStaffId: settingsActor() });
    if (answer.status === 'error') return setNotice(errorText(answer.error) || t(`${S}not_saved`));
    setSecret('');
    setReplacing(false);
    setNotice(null);
    patch({}, value !== null);
  };
  const sender = settings.sender;
  const senderField = (field: 'fromName' | 'fromAddress' | 'replyTo' | 'bcc', label: string, hint?: string) => (
    <TextSetting label={label} hint={hint} saved={sender[field] ?? ''} inputMode={field === 'fromName' ? undefined : 'email'}
      onSave={(text) => write('email.sender', { ...sender, [field]: text.trim() }, { sender: { ...sender, [field]: text.trim() } })} />
  );
  const usable = transport !== null && isUsable(transport, loaded.secretStored);
  const runTest = async () => {
    const to = testTo.trim();
    if (!isRecipientForm(to)) return setNotice(t(`${S}not_an_address`));
    if (!usable) return setNotice(t(`${S}set_up_first`));
    setTesting(true);
    setNotice(null);
    try {
      const line = await sendTestMail(to, settings, (instant) => formatDateTime(instant));
      patch({});
      setLoaded((l) => (l ? { ...l, testLine: line } : l));
    } catch (failure) {
      setNotice(failure instanceof Error && failure.message ? failure.message : t(`${S}not_queued`));
    } finally {
      setTesting(false);
    }
  };
  const kindOptions = [{ value: '' as const, label: t(`${S}kind_none`) }, ...TRANSPORT_KINDS.map((k) => ({ value: k.kind, label: k.label }))];
  const secretWord = transport?.kind === 'smtp' ? 'password' : 'key';
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <h2 className="settings-block__title">{t(`${S}title`)}</h2>
        <p className="settings-row__hint">{t(`${S}description`)}</p>
        <SwitchRow label={t(`${S}enabled`)} checked={settings.enabled} onChange={(on) => void choose('email.enabled', on, { enabled: on })}
          hint={t(settings.enabled ? `${S}enabled_on` : `${S}enabled_off`)} />
        {notice !== null ? <p role="alert">{notice}</p> : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}transport_title`)}>
        <h2 className="settings-block__title">{t(`${S}transport_title`)}</h2>
        <FieldRow label={t(`${S}kind`)} hint={usable ? t(`${S}usable`) : t(`${S}not_usable`)}>
          {(id) => <Choice id={id} value={transport && isTransportKind(transport.kind) ? transport.kind : ''} options={kindOptions}
            onChange={(kind) => void (kind === '' ? null : chooseKind(kind))} />}
        </FieldRow>
        {transport?.kind === 'smtp' ? (
          <>
            <TextSetting label={t(`${S}host`)} saved={transport.host ?? ''} onSave={(text) => writeTransport({ ...transport, host: text.trim() })} />
            <FieldRow label={t(`${S}security`)}>
              {(id) => <Choice id={id} value={transport.security ?? 'starttls'} options={[
                { value: 'starttls', label: t(`${S}security_starttls`) }, { value: 'tls', label: t(`${S}security_tls`) }, { value: 'none', label: t(`${S}security_none`) },
              ]} onChange={(security) => {
                const next = { ...transport, security, port: proposedPort(security) };
                void choose('email.transport', next, { transport: next });
              }} />}
            </FieldRow>
            <TextSetting label={t(`${S}port`)} saved={String(transport.port ?? proposedPort(transport.security ?? 'starttls'))} inputMode="numeric"
              onSave={(text) => {
                const port = Number(text.trim());
                return Number.isInteger(port) && port > 0 && port < 65536 ? writeTransport({ ...transport, port }) : Promise.resolve(t(`${S}bad_port`));
              }} />
            <TextSetting label={t(`${S}username`)} hint={t(`${S}username_hint`)} saved={transport.username ?? ''} onSave={(text) => writeTransport({ ...transport, username: text.trim() })} />
          </>
        ) : null}
        {transport?.kind === 'mailgun' ? (
          <>
            <TextSetting label={t(`${S}domain`)} saved={transport.domain ?? ''} onSave={(text) => writeTransport({ ...transport, domain: text.trim() })} />
            <FieldRow label={t(`${S}region`)}>
              {(id) => <Choice id={id} value={transport.region === 'eu' ? 'eu' : 'us'} options={[{ value: 'eu', label: t(`${S}region_eu`) }, { value: 'us', label: t(`${S}region_default`) }]}
                onChange={(region) => {
                  const next = { ...transport, region };
                  void choose('email.transport', next, { transport: next });
                }} />}
            </FieldRow>
          </>
        ) : null}
        {transport && isTransportKind(transport.kind) ? (
          loaded.secretStored && !replacing ? (
            <div className="settings-row" data-settings-field="">
              <span className="settings-row__label">{t(`${S}${secretWord}`)}</span>
              <span role="status">{t(`${S}secret_saved`)}</span>
              <div className="settings-row__control">
                <button type="button" className="till-button till-button--outline" onClick={() => setReplacing(true)}>{t(`${S}secret_replace`)}</button>
                <button type="button" className="till-button till-button--outline" onClick={() => void saveSecret(null)}>{t(`${S}secret_clear`)}</button>
              </div>
            </div>
          ) : (
            <FieldRow label={t(`${S}${secretWord}`)} hint={t(`${S}secret_hint`)}>
              {(id) => (
                <>
                  <input id={id} type="password" autoComplete="off" value={secret} onChange={(e) => setSecret(e.target.value)} />
                  <button type="button" className="till-button till-button--primary" disabled={secret.trimStart() === ''} onClick={() => void saveSecret(secret.trimStart())}>
                    {t(`${S}save_${secretWord}`)}
                  </button>
                </>
              )}
            </FieldRow>
          )
        ) : null}
      </section>

      <section className="settings-block" aria-label={t(`${S}sender_title`)}>
        <h2 className="settings-block__title">{t(`${S}sender_title`)}</h2>
        {senderField('fromName', t(`${S}from_name`), t(`${S}from_name_hint`))}
        {senderField('fromAddress', t(`${S}from_address`))}
        {senderField('replyTo', t(`${S}reply_to`))}
        {senderField('bcc', t(`${S}bcc`), t(`${S}bcc_hint`))}
      </section>

      <section className="settings-block" aria-label={t(`${S}documents_title`)}>
        <h2 className="settings-block__title">{t(`${S}documents_title`)}</h2>
        <TextSetting label={t(`${S}close_to`)} hint={t(`${S}close_to_hint`)} saved={settings.closeTo} inputMode="email"
          onSave={(text) => {
            const trimmed = text.trim();
            if (trimmed !== '' && !isRecipientForm(trimmed)) return Promise.resolve(t(`${S}not_an_address`));
            return write('email.closeTo', trimmed, { closeTo: trimmed });
          }} />
        <FieldRow label={t(`${S}attachment`)}>
          {(id) => <Choice id={id} value={settings.attachment} options={[{ value: 'page', label: t(`${S}attachment_page`) }, { value: 'roll', label: t(`${S}attachment_roll`) }]}
            onChange={(attachment) => void choose('email.attachment', attachment, { attachment })} />}
        </FieldRow>
        {DOCUMENT_KINDS.map((kind) => (
          <SwitchRow key={kind} label={t(`${S}document_${kind}`)} checked={settings.documents[kind] !== false}
            onChange={(on) => {
              const documents = { ...settings.documents, [kind]: on };
              void choose('email.documents', documents, { documents });
            }} />
        ))}
      </section>

      <section className="settings-block" aria-label={t(`${S}test_title`)}>
        <h2 className="settings-block__title">{t(`${S}test_title`)}</h2>
        <FieldRow label={t(`${S}test_to`)} hint={t(`${S}test_hint`)}>
          {(id) => (
            <>
              <input id={id} type="text" inputMode="email" value={testTo} onChange={(e) => setTestTo(e.target.value)} />
              <button type="button" className="till-button till-button--primary" disabled={testing} onClick={() => void runTest()}>
                {testing ? t('corvanto.order.working') : t(`${S}test_send`)}
              </button>
            </>
          )}
        </FieldRow>
        {loaded.testLine ? <p role="status" aria-label={t(`${S}test_result`)}>{loaded.testLine}</p> : null}
      </section>

      <EmailOutbox onResent={() => void drainOutbox()} />
    </div>
  );
}

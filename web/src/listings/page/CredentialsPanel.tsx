// How the listing's platform is connected, and for a platform whose client credentials the venue
// enters, the form that hands them to the ordering service. The secret goes to the bridge only;
// nothing here keeps it once sent, and the service never shows it back.
import { useState } from 'react';

import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { member } from '../../platform/guards';
import { platformLabel } from '../../platform/platforms';
import { ConfirmButton } from '../../ui/ConfirmButton';
import type { ListingRow } from '../openness';
import { NoteLine } from './NoteLine';
import { connectionMethod, credentialBody, credentialOutcome, type CredentialForm } from './steer';
import { rereadListings, useAction, type ListingContext } from './useListing';

const EMPTY: CredentialForm = { clientId: '', clientSecret: '', chainId: '', vendorId: '' };

export function CredentialsPanel({ context }: { context: ListingContext & { row: ListingRow } }) {
  const { t } = useT();
  const { row, client, mayWrite } = context;
  const platform = platformLabel(row.platform);
  const method = connectionMethod(row.platform);
  const connected = member(member(row.listing, 'connection'), 'state') === 'connected';
  const [form, setForm] = useState<CredentialForm>(EMPTY);
  const [sandbox, setSandbox] = useState(member(row.listing, 'environment') === 'sandbox');
  const [revealed, setRevealed] = useState(false);
  const [replacing, setReplacing] = useState(false);
  const { busy, note, run } = useAction();
  if (!method) return null;
  const methodText = <p>{t(`corvanto.listing_page.method_${method}`, { platform })}</p>;
  if (method !== 'client_credentials') return methodText;

  const built = credentialBody(form);
  const disabled = busy || !mayWrite || !client;
  const connect = () => built.ok && client && run(async () => {
    try {
      await client.updatePlatformSettings(row.platform, { sandbox });
    } catch (failure) {
      // Leaving the sandbox off when it cannot be switched is harmless; going live by mistake is not.
      if (sandbox) throw new Error(t('corvanto.listing_page.cred_sandbox_failed', { message: failureMessage(failure) }));
    }
    const { credentials, externalIds } = built.value;
    const answer = await client.putPlatformCredentials(row.platform, credentials, Object.keys(externalIds).length > 0 ? externalIds : undefined);
    setForm(EMPTY);
    setRevealed(false);
    setReplacing(false);
    const said = credentialOutcome(answer, platform);
    return { tone: said.some((s) => s.key.endsWith('cred_rejected')) ? 'error' : 'ok', text: said.map((s) => t(s.key, s.values)).join(' ') };
  }, t('corvanto.listing_page.refused'));
  const remove = () => client && run(async () => {
    await client.deletePlatformCredentials(row.platform);
    void rereadListings();
    return { tone: 'ok', text: t('corvanto.listing_page.cred_removed', { platform }) };
  }, t('corvanto.listing_page.refused'));
  const field = (name: keyof CredentialForm, label: string, secret = false) => (
    <label className="listing-form__field">
      <span>{label}</span>
      <input type={secret && !revealed ? 'password' : 'text'} autoComplete="off" spellCheck={false} value={form[name]}
        onChange={(e) => setForm({ ...form, [name]: e.target.value })} />
    </label>
  );
  return (
    <div className="listing-control" role="group" aria-label={t('corvanto.listing_page.credentials')}>
      <h3>{t('corvanto.listing_page.credentials')}</h3>
      {methodText}
      {connected ? <p>{t('corvanto.listing_page.cred_held', { platform })}</p> : null}
      {connected && !replacing ? (
        <div className="listing-control__buttons">
          <button type="button" className="till-button till-button--outline" disabled={disabled} onClick={() => setReplacing(true)}>{t('corvanto.listing_page.cred_replace')}</button>
        </div>
      ) : (
        <div className="listing-form">
          {field('clientId', t('corvanto.listing_page.cred_client_id'))}
          {field('clientSecret', t('corvanto.listing_page.cred_client_secret'), true)}
          <button type="button" className="till-button till-button--outline" onClick={() => setRevealed(!revealed)}>
            {t(revealed ? 'corvanto.listing_page.cred_hide' : 'corvanto.listing_page.cred_reveal')}
          </button>
          {field('chainId', t('corvanto.listing_page.cred_chain'))}
          {field('vendorId', t('corvanto.listing_page.cred_vendor'))}
          <label className="listing-choice">
            <input type="checkbox" checked={sandbox} onChange={(e) => setSandbox(e.target.checked)} />
            {t('corvanto.listing_page.cred_sandbox')}
          </label>
          {!built.ok && (form.clientId || form.clientSecret || form.chainId) ? <p className="listing-form__hint">{t(built.key)}</p> : null}
          <div className="listing-control__buttons">
            <button type="button" className="till-button" disabled={disabled || !built.ok} onClick={() => void connect()}>{t('corvanto.listing_page.cred_connect')}</button>
            {replacing ? <button type="button" className="till-button till-button--outline" onClick={() => setReplacing(false)}>{t('common.cancel')}</button> : null}
          </div>
        </div>
      )}
      {connected ? (
        <ConfirmButton disabled={disabled} onConfirm={() => void remove()} confirmLabel={t('corvanto.listing_page.cred_remove_confirm', { platform })}>
          {t('corvanto.listing_page.cred_remove')}
        </ConfirmButton>
      ) : null}
      <NoteLine note={note} />
    </div>
  );
}

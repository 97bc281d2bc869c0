// "Business details": the venue's name, country, currency and zone, its legal entity and bank
// accounts, its addresses, whether it pays VAT, and its brands. A save writes the identity
// document and publishes its keys in one write.
import { useEffect, useMemo, useState, type ReactNode } from 'react';

import { refreshMoneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { addressLine, currencyChangeOf, emptyAddress, formOf, ibanRemark, newAccount, savedDocument, zoneMismatch, type Account, type Address, type BusinessForm } from './business';
import type { CurrencyChange } from './currency';
import { CurrencyDialog } from './CurrencyDialog';
import { loadCalendar, type Calendar } from './holidays';
import { identityOfKeys, identityProblems, isKnownCurrency, publishIdentity, readIdentityKeys, storedIdentityOf } from './identity';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { applyPlan, OfferDialog, readVat, VatSection, type OfferAnswer } from './VatSection';
import { readLocalCatalog } from '../order/catalog/local-catalog';
import { payerChangePlan, type RepricingPlan } from './vat';
import { currencyBoundModuleOn, moduleStates, SETTING_READS, venuePlace } from './modules';
import { onEvent, readSettings } from '../platform/client';
import { showToast } from '../platform/toasts';
import { errorText, reportReadFailure } from '../logger';

async function readForm(): Promise<BusinessForm> {
  return formOf(identityOfKeys(await readIdentityKeys()));
}

const INNER = ['general', 'legal', 'addresses', 'vat', 'brands'] as const;
type Inner = (typeof INNER)[number];

function platformList(kind: 'currency' | 'timeZone'): string[] {
  const supported: unknown = Reflect.get(Intl, 'supportedValuesOf');
  const listed: unknown = typeof supported === 'function' ? supported.call(Intl, kind) : null;
  return Array.isArray(listed) ? listed.filter((code): code is string => typeof code === 'string') : [];
}

function currencyName(code: string, language: string): string {
  try {
    return new Intl.DisplayNames([language, 'en'], { type: 'currency' }).of(code) ?? code;
  } catch {
    return code;
  }
}

function InnerTabs({ inner, onPick }: { inner: Inner; onPick: (inner: Inner) => void }) {
  const { t } = useT();
  return (
    <div className="settings-inner" role="tablist" aria-label={t('corvanto.settings_nav.identity')}>
      {INNER.map((id) => (
        <button key={id} type="button" role="tab" aria-selected={inner === id} className={inner === id ? 'settings-inner__tab is-chosen' : 'settings-inner__tab'} onClick={() => onPick(id)}>
          {t(`corvanto.business.tab_${id}`)}
        </button>
      ))}
    </div>
  );
}

/** The business details as the page shows them: read-only while a back office publishes them. */
export function BusinessTab({ managed = false }: { managed?: boolean }) {
  return managed ? <ManagedBusiness /> : <OwnBusiness />;
}

/** The details the back office last published, as label–value rows; nothing here is saved. */
function ManagedBusiness() {
  const { t } = useT();
  const [inner, setInner] = useState<Inner>('general');
  const [form, setForm] = useState<BusinessForm | null>(null);
  const read = useLoaderInto(readForm, 'business details', setForm);
  if (read.status === 'failed' && form === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!form) return null;
  const B = 'corvanto.business.';
  const rows = (pairs: [string, string][]) => {
    const shown = pairs.filter(([, value]) => value.trim() !== '');
    return shown.length === 0 ? null : (
      <dl className="settings-summary">{shown.map(([label, value]) => <div key={label}><dt>{t(`${B}${label}`)}</dt><dd>{value}</dd></div>)}</dl>
    );
  };
  const legal = form.legalName || form.companyId || form.registeredAddress || form.phone;
  const addressed = addressLine(form.trading) || (form.separateDeliveries && addressLine(form.deliveries));
  const panels: Record<Inner, ReactNode> = {
    general: (
      <>
        {rows([['venue_name', form.venueName], ['country', form.country], ['currency', form.currency], ['timezone', form.timezone]])}
        {form.country ? null : <p className="settings-row__hint" role="note"><strong>{t(`${B}managed_no_country`)}</strong> {t(`${B}managed_no_country_detail`)}</p>}
      </>
    ),
    legal: legal ? rows([['legal_name', form.legalName], ['company_id', form.companyId], ['registered_address', form.registeredAddress], ['phone', form.phone]])
      : <p role="note">{t(`${B}managed_no_legal`)}</p>,
    addresses: addressed ? rows([['trading', addressLine(form.trading)], ['deliveries', form.separateDeliveries ? addressLine(form.deliveries) : '']])
      : <p role="note">{t(`${B}managed_no_address`)}</p>,
    vat: (
      <section className="settings-block">
        {rows([['vat_payer', t(form.vatPayer ? `${B}yes` : `${B}no`)]])}
        <VatSection payer={form.vatPayer} managed />
      </section>
    ),
    brands: (
      <ul className="settings-list">
        {form.carried.brands.map((brand) => <li key={brand.slug}><strong>{brand.name.trim() || brand.slug}</strong> <span className="settings-row__hint">{brand.slug}</span></li>)}
      </ul>
    ),
  };
  return (
    <div className="settings-stack">
      <InnerTabs inner={inner} onPick={setInner} />
      <div role="tabpanel" className="settings-stack" aria-label={t(`${B}tab_${inner}`)}>{panels[inner]}</div>
    </div>
  );
}

function OwnBusiness() {
  const { t, language } = useT();
  const [saved, setSaved] = useState<BusinessForm | null>(null);
  const [form, setForm] = useState<BusinessForm | null>(null);
  const [inner, setInner] = useState<Inner>('general');
  const [calendar, setCalendar] = useState<Calendar | null>(null);
  // The currency a save changed, offered for converting the stored amounts.
  const [changed, setChanged] = useState<CurrencyChange | null>(null);
  // The repricing a change of the VAT payer answer offers, once the save went through.
  const [payerOffer, setPayerOffer] = useState<{ plan: RepricingPlan; digits: number } | null>(null);
  // Whether a module that is on works only in the venue's present currency.
  const [currencyBound, setCurrencyBound] = useState(false);
  useEffect(() => {
    const check = () => void readSettings(SETTING_READS).then(
      (settings) => setCurrencyBound(currencyBoundModuleOn(moduleStates({ settings, lan: null }), venuePlace(settings).currency)),
      () => setCurrencyBound(false));
    check();
    return onEvent('config.updated', check, check);
  }, []);
  useEffect(() => {
    let live = true;
    void loadCalendar().then((loaded) => live && setCalendar(loaded));
    return () => {
      live = false;
    };
  }, []);
  const offerRepricing = async (wasPayer: boolean, isPayer: boolean) => {
    try {
      const [vat, menus] = await Promise.all([readVat(), readLocalCatalog()]);
      const plan = payerChangePlan(menus, vat.set, wasPayer, isPayer);
      if (plan.lines.length > 0) setPayerOffer({ plan, digits: vat.digits });
    } catch (failure) {
      reportReadFailure('repricing for the VAT payer change', errorText(failure));
    }
  };
  const answerOffer = async (answer: OfferAnswer) => {
    const offer = payerOffer;
    setPayerOffer(null);
    if (answer !== 'reprice' || !offer) return;
    try {
      await applyPlan(offer.plan, new Set());
      showToast({ tone: 'success', title: t('corvanto.business.vat_moved', { count: offer.plan.lines.length }) });
    } catch (failure) {
      showToast({ tone: 'error', title: errorText(failure).trim() || t('corvanto.business.vat_move_failed') });
    }
  };
  const read = useLoaderInto(readForm, 'business details', (loaded) => {
    setSaved(loaded);
    setForm(loaded);
  });
  const problems = form ? identityProblems(savedDocument(form, null)) : [];
  const dirty = saved !== null && form !== null && JSON.stringify(saved) !== JSON.stringify(form);
  useSettingsSection('identity', {
    isDirty: dirty,
    problems,
    submit: async () => {
      if (!form) return;
      const published = await readIdentityKeys();
      const before = storedIdentityOf(published);
      const doc = savedDocument(form, before);
      await publishIdentity(doc, published);
      setSaved(form);
      setChanged(currencyChangeOf(before, doc, published['venue.currencyDigits'] ?? null));
      const wasPayer = before?.legalEntity?.vatPayer !== false;
      const isPayer = doc.legalEntity?.vatPayer !== false;
      if (before && wasPayer !== isPayer) void offerRepricing(wasPayer, isPayer);
      void refreshMoneySettings().catch(() => undefined);
    },
    reset: () => saved && setForm(saved),
  }, { label: t('corvanto.settings_nav.identity') });

  const currencies = useMemo(() => platformList('currency').filter(isKnownCurrency).sort(), []);
  const zones = useMemo(() => platformList('timeZone'), []);
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!form || !saved) return null;
  const set = (change: Partial<BusinessForm>) => setForm({ ...form, ...change });
  const setAddress = (which: 'trading' | 'deliveries', change: Partial<Address>) => set({ [which]: { ...form[which], ...change } });
  const setAccount = (index: number, change: Partial<Account>) => set({ accounts: form.accounts.map((a, i) => (i === index ? { ...a, ...change } : a)) });
  const countries = calendar?.countries ?? [];
  const country = countries.find((c) => c.code === form.country.trim().toUpperCase()) ?? null;
  const mismatch = zoneMismatch(form.timezone, country, calendar && country ? calendar.zones(country.code) : []);
  const withCurrent = (list: string[], current: string) => (current && !list.includes(current) ? [current, ...list] : list);

  const addressFields = (which: 'trading' | 'deliveries', legend: string) => (
    <fieldset className="settings-block settings-charge">
      <legend className="settings-block__title">{legend}</legend>
      {(['line1', 'line2', 'city', 'postcode', 'region', 'phone', 'instructions'] as const).map((field) => (
        <FieldRow key={field} label={t(`corvanto.business.address_${field}`)}>
          {(id) => <input id={id} type="text" value={form[which][field]} onChange={(event) => setAddress(which, { [field]: event.target.value })} />}
        </FieldRow>
      ))}
    </fieldset>
  );

  const panels: Record<Inner, ReactNode> = {
    general: (
      <>
        <section className="settings-block">
          <FieldRow label={t('corvanto.business.venue_name')}>
            {(id) => <input id={id} type="text" value={form.venueName} onChange={(event) => set({ venueName: event.target.value })} />}
          </FieldRow>
        </section>
        <section className="settings-block settings-charge" aria-label={t('corvanto.business.foundation')}>
          <h2 className="settings-block__title">{t('corvanto.business.foundation')}</h2>
          <FieldRow label={t('corvanto.business.country')} hint={form.country !== saved.country ? <>{t('corvanto.business.country_warning', { country: saved.country || t('corvanto.business.not_set') })} {t('corvanto.business.applied_on_save')}</> : undefined}>
            {(id) => <Choice id={id} value={form.country} options={[
              { value: '', label: t('corvanto.business.not_set') },
              ...withCurrent(countries.map((c) => c.code), form.country).map((code) => ({ value: code, label: countries.find((c) => c.code === code)?.name ?? code })),
            ]} onChange={(value) => set({ country: value })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.business.currency')} hint={form.currency !== saved.currency ? (
            <>
              {t('corvanto.business.currency_warning')}{' '}
              {currencyBound ? <>{t('corvanto.business.currency_module_on')} {t('corvanto.business.currency_module_stops')}{' '}</> : null}
              {t('corvanto.business.applied_on_save')}
            </>
          ) : undefined}>
            {(id) => <Choice id={id} value={form.currency} options={withCurrent(currencies, form.currency).map((code) => ({ value: code, label: `${code} — ${currencyName(code, language)}` }))}
              onChange={(currency) => set({ currency })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.business.timezone')} hint={form.timezone !== saved.timezone ? <>{t('corvanto.business.zone_warning')} {t('corvanto.business.applied_on_save')}</> : undefined}>
            {(id) => <Choice id={id} value={form.timezone} options={[
              { value: '', label: t('corvanto.business.zone_not_set') },
              ...withCurrent(zones, form.timezone).map((zone) => ({ value: zone, label: zone })),
            ]} onChange={(timezone) => set({ timezone })} />}
          </FieldRow>
          {mismatch ? <p className="settings-row__hint" role="note">{mismatch}</p> : null}
          {changed ? <CurrencyDialog change={changed} onClose={() => setChanged(null)} /> : null}
        </section>
      </>
    ),
    legal: (
      <>
        <section className="settings-block">
          {([['legalName', 'legal_name'], ['companyId', 'company_id'], ['registeredAddress', 'registered_address'], ['phone', 'phone']] as const).map(([field, key]) => (
            <FieldRow key={field} label={t(`corvanto.business.${key}`)}>
              {(id) => <input id={id} type="text" value={form[field]} onChange={(event) => set({ [field]: event.target.value })} />}
            </FieldRow>
          ))}
        </section>
        <section className="settings-block">
          <h2 className="settings-block__title">{t('corvanto.business.accounts')}</h2>
          {form.accounts.map((account, index) => {
            const remark = ibanRemark(account.account);
            return (
              <div key={account.id || index} className="settings-block settings-charge" role="group" aria-label={account.label.trim() || account.bankName.trim() || account.id}>
                {(['label', 'bankName', 'account', 'currency', 'extra'] as const).map((field) => (
                  <FieldRow key={field} label={t(`corvanto.business.account_${field}`)} hint={field === 'account' && remark ? t(`corvanto.business.iban_${remark}`) : undefined}>
                    {(id) => <input id={id} type="text" value={account[field]} aria-invalid={field === 'account' && remark === 'mismatch' ? true : undefined}
                      onChange={(event) => setAccount(index, { [field]: event.target.value })} />}
                  </FieldRow>
                ))}
                <button type="button" className="button-outline" onClick={() => set({ accounts: form.accounts.filter((_, i) => i !== index) })}>
                  {t('corvanto.business.remove_account')}
                </button>
              </div>
            );
          })}
          <button type="button" className="button-outline" onClick={() => set({ accounts: [...form.accounts, newAccount(form.currency.trim().toUpperCase())] })}>
            {t('corvanto.business.add_account')}
          </button>
        </section>
      </>
    ),
    addresses: (
      <>
        <dl className="settings-summary">
          <dt>{t('corvanto.business.trading')}</dt>
          <dd>{addressLine(form.trading) || t('corvanto.business.not_recorded')}</dd>
          <dt>{t('corvanto.business.deliveries')}</dt>
          <dd>{form.separateDeliveries ? addressLine(form.deliveries) || t('corvanto.business.not_recorded') : t('corvanto.business.same_as_trading')}</dd>
          <dt>{t('corvanto.business.registered_address')}</dt>
          <dd>{form.registeredAddress.trim() || t('corvanto.business.not_recorded')}</dd>
        </dl>
        {addressFields('trading', t('corvanto.business.trading'))}
        <SwitchRow label={t('corvanto.business.separate_deliveries')} checked={form.separateDeliveries}
          onChange={(separateDeliveries) => set({ separateDeliveries, ...(separateDeliveries && !saved.separateDeliveries ? { deliveries: emptyAddress() } : {}) })} />
        {form.separateDeliveries ? addressFields('deliveries', t('corvanto.business.deliveries')) : null}
        <section className="settings-block">
          <FieldRow label={t('corvanto.business.registered_address')}>
            {(id) => <input id={id} type="text" value={form.registeredAddress} onChange={(event) => set({ registeredAddress: event.target.value })} />}
          </FieldRow>
        </section>
      </>
    ),
    vat: (
      <section className="settings-block">
        <SwitchRow label={t('corvanto.business.vat_payer')} hint={t('corvanto.business.vat_payer_hint')} checked={form.vatPayer} onChange={(vatPayer) => set({ vatPayer })} />
        <VatSection payer={form.vatPayer} />
      </section>
    ),
    brands: (
      <section className="settings-block">
        <p className="settings-block__intro">{t('corvanto.business.brands_intro')}</p>
        <ul className="settings-list">
          {form.carried.brands.map((brand) => (
            <li key={brand.slug}><strong>{brand.name.trim() || brand.slug}</strong> <span className="settings-row__hint">{brand.slug}</span></li>
          ))}
        </ul>
      </section>
    ),
  };
  return (
    <div className="settings-stack">
      <InnerTabs inner={inner} onPick={setInner} />
      {/* Every inner tab stays mounted, so edits on one survive a look at another. */}
      {INNER.map((id) => (
        <div key={id} role="tabpanel" className="settings-stack" hidden={inner !== id} aria-label={t(`corvanto.business.tab_${id}`)}>{panels[id]}</div>
      ))}
      {/* The VAT payer is answered on the VAT tab, so the offer stands outside the inner tabs. */}
      {payerOffer ? <OfferDialog plan={payerOffer.plan} digits={payerOffer.digits} onAnswer={(answer) => void answerOffer(answer)} /> : null}
    </div>
  );
}

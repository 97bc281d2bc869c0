// The VAT rates of the business-details page ("identity.vat"). Prices include VAT, so when a save
// would move the rate of catalog items it first asks whether their prices keep what the guest
// pays or what the venue keeps; the catalog is repriced before the rates are written.
import { useRef, useState } from 'react';

import { venueDateOf } from '../format/dates';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting, readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';
import { identityEntries, identityOfKeys, readIdentityKeys, storedIdentityOf } from './identity';
import { readLocalCatalog, writeLocalCatalog, writePriceLists } from '../order/catalog/local-catalog';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { idFrom, moneyText } from './texts';
import {
  bpOfText, defaultAfterSuggestion, movesText, offerClosed, rateLabel, ratesDocument, readRates, repricedMenus, repricedPriceLists, repricingPlan, suggestionFor, vatProblems,
  type RateSet, type RepricingPlan, type TaxRate,
} from './vat';
import { digitsWhenUnknown } from '../format/money';

type Row = { id: string; name: string; pct: string; toGoPct: string };
type Loaded = { set: RateSet; stored: boolean; headline: number; digits: number; country: string | null };
export type OfferAnswer = 'cancel' | 'keep' | 'reprice';

const rowOf = (rate: TaxRate): Row => ({ id: rate.id, name: rate.name, pct: String(rate.bp / 100), toGoPct: rate.toGoBp === undefined ? '' : String(rate.toGoBp / 100) });
const rateOf = (row: Row): TaxRate => {
  const toGo = row.toGoPct.trim() === '' ? undefined : bpOfText(row.toGoPct) ?? Number.NaN;
  return { id: row.id, name: row.name, bp: bpOfText(row.pct) ?? Number.NaN, ...(toGo !== undefined ? { toGoBp: toGo } : {}) };
};

export async function readVat(): Promise<Loaded> {
  const read = await readSettings(['tax.rates', 'tax.defaultRateId', 'venue.vatRateBp', 'venue.currencyDigits', 'venue.country']);
  const headline = read['venue.vatRateBp'] ?? 0;
  const set = readRates(read['tax.rates'], read['tax.defaultRateId'] ?? null, headline);
  return { set: { rates: set.rates, defaultId: set.defaultId }, stored: set.stored, country: read['venue.country']?.trim() || null, headline, digits: read['venue.currencyDigits'] ?? digitsWhenUnknown };
}

/**
 * The identity document with the headline rate following the default rate, saved and published
 * in one write: the stored document as it is but for its rate, and the keys published from it.
 */
async function publishHeadline(vatRateBp: number): Promise<void> {
  const published = await readIdentityKeys();
  const local = storedIdentityOf(published);
  if (!local) return;
  const entries = identityEntries({ ...identityOfKeys(published), vatRateBp }, published);
  await writeSettingEntries(settingsActor(), entries.map((entry) => (entry[0] === 'venue.local' ? ['venue.local', { ...local, vatRateBp }] as const : entry)));
}

/** Reprices the catalog and this venue's price lists by the plan; the catalog read again first. */
export async function applyPlan(plan: RepricingPlan, written: Set<string>): Promise<void> {
  const menus = await readLocalCatalog().catch(() => null);
  if (!menus || menus.length === 0) throw new Error('the catalog could not be read');
  await writeLocalCatalog(menus, repricedMenus(menus, plan), written);
  const lists = repricedPriceLists(await readSetting('catalog.priceLists'), plan);
  if (lists !== null) await writePriceLists(lists);
}

export function OfferDialog({ plan, digits, onAnswer }: { plan: RepricingPlan; digits: number; onAnswer: (answer: OfferAnswer) => void }) {
  const { t } = useT();
  const examples = plan.lines.slice(0, 3).map((l) => `${l.name} ${moneyText(l.fromMinor, digits)} → ${moneyText(l.toMinor, digits)}`).join(', ');
  return (
    <TillDialog title={t('corvanto.vat_rates.offer_title')} onClose={() => onAnswer('cancel')} footer={
      <>
        <button type="button" className="button-outline" onClick={() => onAnswer('cancel')}>{t('corvanto.vat_rates.cancel')}</button>
        <button type="button" className="button-outline" onClick={() => onAnswer('keep')}>{t('corvanto.vat_rates.keep')}</button>
        <button type="button" onClick={() => onAnswer('reprice')}>{t('corvanto.vat_rates.reprice')}</button>
      </>
    }>
      <p>{t('corvanto.vat_rates.offer_intro')} {movesText(plan)}</p>
      <p><strong>{t('corvanto.vat_rates.keep')}</strong> — {t('corvanto.vat_rates.keep_means')}</p>
      <p>
        <strong>{t('corvanto.vat_rates.reprice')}</strong> — {t('corvanto.vat_rates.reprice_means')} ({examples}{plan.lines.length > 3 ? ', …' : ''}).{' '}
        {t('corvanto.vat_rates.reprice_also')}
      </p>
    </TillDialog>
  );
}

/** `payer`: the business-details form's "registered as a VAT payer" switch; off shows no editor. */
/** `managed`: the back office publishes the headline rate, so a save neither reprices the catalog nor publishes it. */
export function VatSection({ payer = true, managed = false }: { payer?: boolean; managed?: boolean }) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [rows, setRows] = useState<Row[] | null>(null);
  const [defaultId, setDefaultId] = useState<string | null>(null);
  const [toGoShown, setToGoShown] = useState(false);
  const [offer, setOffer] = useState<{ plan: RepricingPlan; answer: (a: OfferAnswer) => void } | null>(null);
  // The rates the catalog's prices stand under now: the loaded ones, until a repricing moved
  // them to the edited ones. A save plans from here, so a retry after a refused rates write
  // finds nothing left to reprice.
  const pricedFor = useRef<RateSet | null>(null);
  const read = useLoaderInto(readVat, 'tax rates', (next) => {
    setLoaded(next);
    setRows(next.set.rates.map(rowOf));
    setDefaultId(next.set.defaultId);
    setToGoShown(next.set.rates.some((r) => r.toGoBp !== undefined));
    pricedFor.current = next.set;
  });
  const edited: RateSet | null = rows ? { rates: rows.map(rateOf), defaultId } : null;
  const dirty = loaded !== null && edited !== null && JSON.stringify(ratesDocument(loaded.set.rates)) + loaded.set.defaultId !== JSON.stringify(ratesDocument(edited.rates)) + edited.defaultId;

  const ask = (plan: RepricingPlan) => new Promise<OfferAnswer>((resolve) => setOffer({ plan, answer: (a) => {
    setOffer(null);
    resolve(a);
  } }));

  const submit = async () => {
    if (!loaded || !edited) return;
    const plan = managed ? null : repricingPlan(await readLocalCatalog(), pricedFor.current ?? loaded.set, edited);
    let moved = 0;
    if (plan && plan.lines.length > 0) {
      const answer = await ask(plan);
      if (answer === 'cancel') throw new Error(offerClosed());
      if (answer === 'reprice') {
        await applyPlan(plan, new Set());
        pricedFor.current = edited;
        moved = plan.lines.length;
      }
    }
    await writeSettingEntries(settingsActor(), [['tax.rates', ratesDocument(edited.rates)], ['tax.defaultRateId', edited.defaultId ?? '']]);
    const standard = edited.rates.find((r) => r.id === edited.defaultId);
    if (!managed && standard && standard.bp !== loaded.headline) await publishHeadline(standard.bp);
    setLoaded({ ...loaded, set: edited, stored: true, headline: managed ? loaded.headline : standard?.bp ?? loaded.headline });
    pricedFor.current = edited;
    if (moved > 0) showToast({ tone: 'success', title: t('corvanto.vat_rates.saved_moved', { count: moved }) });
  };
  useSettingsSection('identity.vat', {
    isDirty: dirty,
    problems: dirty && edited ? vatProblems(edited) : [],
    submit,
    reset: () => {
      if (!loaded) return;
      setRows(loaded.set.rates.map(rowOf));
      setDefaultId(loaded.set.defaultId);
    },
  }, { label: t('corvanto.vat_rates.title') });

  if (read.status === 'failed' && loaded === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!rows || !loaded) return null;
  const change = (index: number, edit: Partial<Row>) => setRows(rows.map((row, i) => (i === index ? { ...row, ...edit } : row)));
  const remove = (index: number) => {
    if (rows[index]?.id === defaultId) setDefaultId(null);
    setRows(rows.filter((_, i) => i !== index));
  };
  const picked = rows.filter((r) => r.id.trim() !== '');
  const suggestion = payer && !loaded.stored && !dirty ? suggestionFor(loaded.country, venueDateOf(new Date())) : null;
  const takeSuggestion = (rates: readonly TaxRate[]) => {
    setRows(rates.map(rowOf));
    setDefaultId(defaultAfterSuggestion(rates, defaultId));
    if (rates.some((r) => r.toGoBp !== undefined)) setToGoShown(true);
  };
  if (!payer) {
    return (
      <section className="settings-block settings-vat" aria-labelledby="settings-vat-title">
        <h2 id="settings-vat-title" className="settings-block__title">{t('corvanto.vat_rates.title')}</h2>
        <p>{t('corvanto.vat_rates.not_payer')}</p>
      </section>
    );
  }
  return (
    <section className="settings-block settings-vat" aria-labelledby="settings-vat-title">
      <h2 id="settings-vat-title" className="settings-block__title">{t('corvanto.vat_rates.title')}</h2>
      {managed ? (
        <>
          <dl className="settings-summary"><dt>{t('corvanto.vat_rates.headline')}</dt><dd>{rateLabel({ id: 'headline', name: '', bp: loaded.headline })}</dd></dl>
          {edited && !edited.rates.some((r) => r.bp === loaded.headline)
            ? <p className="settings-row__hint" role="note">{t('corvanto.vat_rates.headline_unlisted', { pct: loaded.headline / 100 })}</p> : null}
        </>
      ) : null}
      {suggestion ? (
        <div className="settings-vat__suggested" data-settings-field="">
          <p>{t('corvanto.vat_rates.suggested', { date: suggestion.checkedOn, source: suggestion.source })}</p>
          <ul>
            {suggestion.rates.map((r) => (
              <li key={r.id}>{`${r.name} — ${rateLabel(r)}${r.covers ? ` (${r.covers})` : ''}`}</li>
            ))}
          </ul>
          <button type="button" className="button-outline" onClick={() => takeSuggestion(suggestion.rates.map(({ covers: _covers, ...r }) => r))}>
            {t('corvanto.vat_rates.use_suggested')}
          </button>
        </div>
      ) : null}
      {rows.map((row, index) => (
        <div key={index} className="settings-vat__rate">
          <FieldRow label={t('corvanto.vat_rates.name', { n: index + 1 })}>
            {(id) => <input id={id} type="text" value={row.name} onChange={(event) => change(index, { name: event.target.value })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.vat_rates.rate', { name: row.name.trim() || row.id })}>
            {(id) => <input id={id} type="text" inputMode="decimal" value={row.pct} onChange={(event) => change(index, { pct: event.target.value })} />}
          </FieldRow>
          {toGoShown ? (
            <FieldRow label={t('corvanto.vat_rates.to_go_rate', { name: row.name.trim() || row.id })}>
              {(id) => <input id={id} type="text" inputMode="decimal" value={row.toGoPct} onChange={(event) => change(index, { toGoPct: event.target.value })} />}
            </FieldRow>
          ) : null}
          <button type="button" className="button-outline" onClick={() => remove(index)}>
            {t('corvanto.vat_rates.remove', { name: row.name.trim() || row.id })}
          </button>
        </div>
      ))}
      <button type="button" className="button-outline" onClick={() => setRows([...rows, { id: idFrom('rate', rows.map((r) => r.id), 'rate'), name: '', pct: '0', toGoPct: '' }])}>
        {t('corvanto.vat_rates.add')}
      </button>
      <SwitchRow label={t('corvanto.vat_rates.to_go_switch')} checked={toGoShown} onChange={setToGoShown} />
      <FieldRow label={t('corvanto.vat_rates.default')}>
        {(id) => <Choice<string> id={id} value={defaultId ?? ''} onChange={(value) => setDefaultId(value === '' ? null : value)} options={[
          { value: '', label: t('corvanto.vat_rates.no_default') },
          ...picked.map((r) => ({ value: r.id, label: `${r.name.trim() || r.id} — ${rateLabel(rateOf(r))}` })),
        ]} />}
      </FieldRow>
      {offer ? <OfferDialog plan={offer.plan} digits={loaded.digits} onAnswer={offer.answer} /> : null}
    </section>
  );
}

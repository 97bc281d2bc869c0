// The dialogs where the venue enters its own analytics inputs: the commission terms of each
// listing's contract, and the campaigns it ran. Each save reads the stored document afresh and
// writes it back whole, so another screen's change in between is kept.
import { useState } from 'react';

import type { WeekStart } from '../../format/dates';
import { formatMoney, parseMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { useListingRows } from '../../listings/useListingRows';
import { ANALYTICS_KEYS, changeAnalyticsSetting } from '../../platform/listing-settings';
import { staffState } from '../../staff/state';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import { FieldRow } from '../../ui/settings-rows';
import { A } from './AnalyticsTab';
import { analyticsPlatformLabel } from './figures';
import {
  BASES, changeListingTerms, formatPercentBp, listingChoices, readCampaignForm, readCampaigns, readTermsForm, withCampaign, withoutCampaign,
  withTerms, type CommissionTerms, type DeclaredCampaign, type TermsByListing, type TermsForm,
} from './terms';

const actor = () => staffState.get().staff?.id ?? null;
const hh = (h: number) => `${String(h).padStart(2, '0')}:00`;
const WEEK_ORDER: Record<WeekStart, number[]> = { mon: [0, 1, 2, 3, 4, 5, 6], sat: [5, 6, 0, 1, 2, 3, 4], sun: [6, 0, 1, 2, 3, 4, 5] };

function useChoices(terms: TermsByListing, rows: readonly { bridgeVenueId: string | null; platform: string }[]) {
  const { rows: listings } = useListingRows();
  return listingChoices(listings.map((l) => ({ bridgeVenueId: l.bridgeVenueId, platform: l.platform, name: l.name })), rows, terms, analyticsPlatformLabel);
}

function ListingField({ choices, value, onChange }: { choices: { key: string; label: string }[]; value: string; onChange: (key: string) => void }) {
  const { t } = useT();
  return (
    <FieldRow label={t(`${A}listing`)}>
      {(id) => (
        <select id={id} className="till-input" value={value} onChange={(e) => onChange(e.target.value)}>
          {choices.map((c) => <option key={c.key} value={c.key}>{c.label}</option>)}
        </select>
      )}
    </FieldRow>
  );
}

export function termsLine(t: (key: string, values?: Record<string, unknown>) => string, terms: CommissionTerms): string {
  return [
    t(`${A}terms_line`, { from: terms.from, rate: formatPercentBp(terms.rateBp), vat: formatPercentBp(terms.vatOnCommissionBp) }),
    t(`${A}base_${terms.base}`),
    ...(terms.perOrderMinor > 0 ? [t(`${A}terms_fee`, { amount: formatMoney(terms.perOrderMinor) })] : []),
    ...(terms.pickupRateBp !== undefined ? [t(`${A}terms_pickup`, { rate: formatPercentBp(terms.pickupRateBp) })] : []),
    ...(terms.note ? [terms.note] : []),
  ].join(' · ');
}

export function TermsDialog({ terms, rows, rangeFrom, today, onClose, onSaved }: {
  terms: TermsByListing; rows: readonly { bridgeVenueId: string | null; platform: string }[]; rangeFrom: string; today: string; onClose: () => void; onSaved: (terms: TermsByListing) => void;
}) {
  const { t } = useT();
  const choices = useChoices(terms, rows);
  const [key, setKey] = useState(choices[0]?.key ?? '');
  const chosen = choices.some((c) => c.key === key) ? key : choices[0]?.key ?? '';
  const [form, setForm] = useState<TermsForm>({ from: rangeFrom <= today ? rangeFrom : today, rate: '', base: 'basketBeforeCampaigns', vat: '', fee: '', pickup: '', note: '' });
  const [fault, setFault] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const set = (field: keyof TermsForm) => (value: string) => setForm((f) => ({ ...f, [field]: value }));
  const list = [...(terms[chosen] ?? [])].reverse();
  const replacing = list.some((x) => x.from === form.from);

  const write = async (change: (list: CommissionTerms[]) => CommissionTerms[]) => {
    setBusy(true);
    setFault(null);
    try {
      let written: TermsByListing = {};
      await changeAnalyticsSetting(actor(), ANALYTICS_KEYS.terms, (stored) => (written = changeListingTerms(stored, chosen, change)));
      onSaved(written);
      return true;
    } catch {
      setFault(t(`${A}terms_save_failed`));
      return false;
    } finally {
      setBusy(false);
    }
  };
  const save = async () => {
    const read = readTermsForm(form, today, (text) => parseMoney(text));
    if ('fault' in read) {
      setFault(t(read.fault === 'from' || read.fault === 'fee' ? `${A}invalid_${read.fault}` : `${A}invalid_percent`));
      return;
    }
    if (await write((l) => withTerms(l, read.terms))) setForm((f) => ({ ...f, rate: '', vat: '', fee: '', pickup: '', note: '' }));
  };

  const percentField = (field: 'rate' | 'vat' | 'pickup', label: string) => (
    <FieldRow label={label}>
      {(id) => <input id={id} className="till-input" inputMode="decimal" value={form[field]} onChange={(e) => set(field)(e.target.value)} />}
    </FieldRow>
  );
  const footer = choices.length > 0 ? (
    <button type="button" className="till-button" disabled={busy} onClick={() => void save()}>{t(replacing ? `${A}replace_terms` : `${A}save_terms`)}</button>
  ) : undefined;
  return (
    <TillDialog title={t(`${A}terms_title`)} onClose={onClose} footer={footer} cancel wide>
      {choices.length === 0 ? <p>{t(`${A}terms_no_listings`)}</p> : (
        <div className="analytics-dialog">
          <ListingField choices={choices} value={chosen} onChange={setKey} />
          {list.length === 0 ? <p>{t(`${A}terms_none`)}</p> : (
            <ul aria-label={t(`${A}terms_title`)}>
              {list.map((x) => (
                <li key={x.from}>
                  <span>{termsLine(t, x)}</span>
                  <ConfirmButton disabled={busy} label={t(`${A}delete_terms`, { from: x.from })} confirmLabel={t(`${A}delete_terms_confirm`)}
                    onConfirm={() => void write((l) => l.filter((y) => y.from !== x.from))}>{t(`${A}delete`)}</ConfirmButton>
                </li>
              ))}
            </ul>
          )}
          <h3>{t(`${A}add_terms`)}</h3>
          <FieldRow label={t(`${A}from_date`)}>
            {(id) => <input id={id} className="till-input" type="date" max={today} value={form.from} onChange={(e) => set('from')(e.target.value)} />}
          </FieldRow>
          {percentField('rate', t(`${A}rate`))}
          <FieldRow label={t(`${A}charged_on`)} hint={t(`${A}base_hint_${form.base}`)}>
            {(id) => (
              <select id={id} className="till-input" value={form.base} onChange={(e) => setForm((f) => ({ ...f, base: BASES.find((b) => b === e.target.value) ?? f.base }))}>
                {BASES.map((b) => <option key={b} value={b}>{t(`${A}base_${b}`)}</option>)}
              </select>
            )}
          </FieldRow>
          {percentField('vat', t(`${A}vat`))}
          <FieldRow label={t(`${A}fee`)}>
            {(id) => <input id={id} className="till-input" inputMode="decimal" value={form.fee} onChange={(e) => set('fee')(e.target.value)} />}
          </FieldRow>
          {percentField('pickup', t(`${A}pickup`))}
          <FieldRow label={t(`${A}note`)}>
            {(id) => <input id={id} className="till-input" value={form.note} onChange={(e) => set('note')(e.target.value)} />}
          </FieldRow>
          {fault ? <p role="alert">{fault}</p> : null}
        </div>
      )}
    </TillDialog>
  );
}

export function CampaignDialog({ terms, rows, today, weekStart, onClose, onSaved }: {
  terms: TermsByListing; rows: readonly { bridgeVenueId: string | null; platform: string }[]; today: string; weekStart: WeekStart; onClose: () => void; onSaved: (campaigns: DeclaredCampaign[]) => void;
}) {
  const { t } = useT();
  const choices = useChoices(terms, rows);
  const [key, setKey] = useState(choices[0]?.key ?? '');
  const chosen = choices.some((c) => c.key === key) ? key : choices[0]?.key ?? '';
  const [description, setDescription] = useState('');
  const [from, setFrom] = useState(today);
  const [to, setTo] = useState(today);
  const [weekdays, setWeekdays] = useState<number[]>([]);
  const [startHour, setStartHour] = useState<number | null>(null);
  const [endHour, setEndHour] = useState<number | null>(null);
  const [fault, setFault] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const endNotAfter = startHour !== null && endHour !== null && endHour <= startHour;

  const save = async () => {
    const read = readCampaignForm({ listingKey: chosen, description, from, to, weekdays, startHour, endHour: startHour === null ? null : endHour ?? 24 }, crypto.randomUUID());
    if ('fault' in read) {
      setFault(t(read.fault === 'hours' ? `${A}end_not_after` : `${A}campaign_invalid_${read.fault}`));
      return;
    }
    setBusy(true);
    setFault(null);
    try {
      let written: unknown[] = [];
      await changeAnalyticsSetting(actor(), ANALYTICS_KEYS.campaigns, (stored) => (written = withCampaign(stored, read.campaign)));
      onSaved(readCampaigns(written));
      onClose();
    } catch {
      setFault(t(`${A}terms_save_failed`));
    } finally {
      setBusy(false);
    }
  };
  const footer = choices.length > 0 ? (
    <button type="button" className="till-button" disabled={busy || endNotAfter} onClick={() => void save()}>{t(`${A}save_campaign`)}</button>
  ) : undefined;
  return (
    <TillDialog title={t(`${A}declare`)} onClose={onClose} footer={footer} cancel wide>
      <p>{t(`${A}declare_intro`)}</p>
      {choices.length === 0 ? <p>{t(`${A}terms_no_listings`)}</p> : (
        <div className="analytics-dialog">
          <ListingField choices={choices} value={chosen} onChange={setKey} />
          <FieldRow label={t(`${A}campaign_what`)}>
            {(id) => <input id={id} className="till-input" required value={description} onChange={(e) => setDescription(e.target.value)} />}
          </FieldRow>
          <FieldRow label={t(`${A}campaign_from`)}>
            {(id) => <input id={id} className="till-input" type="date" value={from} onChange={(e) => setFrom(e.target.value)} />}
          </FieldRow>
          <FieldRow label={t(`${A}campaign_to`)}>
            {(id) => <input id={id} className="till-input" type="date" value={to} onChange={(e) => setTo(e.target.value)} />}
          </FieldRow>
          <fieldset className="analytics-weekdays">
            <legend>{t(`${A}weekdays`)}</legend>
            {WEEK_ORDER[weekStart].map((d) => (
              <label key={d}>
                <input type="checkbox" checked={weekdays.includes(d)}
                  onChange={(e) => setWeekdays((w) => (e.target.checked ? [...w, d] : w.filter((x) => x !== d)))} />
                <span>{t(`corvanto.reports.trends.wd${d}`)}</span>
              </label>
            ))}
            <p className="settings-row__hint">{t(`${A}weekdays_hint`)}</p>
          </fieldset>
          <FieldRow label={t(`${A}hour_from`)}>
            {(id) => (
              <select id={id} className="till-input" value={startHour ?? ''}
                onChange={(e) => setStartHour(e.target.value === '' ? null : Number(e.target.value))}>
                <option value="">{t(`${A}all_day`)}</option>
                {Array.from({ length: 24 }, (_, h) => <option key={h} value={h}>{hh(h)}</option>)}
              </select>
            )}
          </FieldRow>
          {startHour !== null ? (
            <FieldRow label={t(`${A}hour_until`)} hint={endNotAfter ? t(`${A}end_not_after`) : undefined}>
              {(id) => (
                <select id={id} className="till-input" value={endHour ?? 24} onChange={(e) => setEndHour(Number(e.target.value))}>
                  {Array.from({ length: 24 }, (_, i) => i + 1).map((h) => <option key={h} value={h}>{hh(h)}</option>)}
                </select>
              )}
            </FieldRow>
          ) : null}
          {fault ? <p role="alert">{fault}</p> : null}
        </div>
      )}
    </TillDialog>
  );
}

/** Deletes one declared campaign; false when the write failed. */
export async function deleteCampaign(id: string, onSaved: (campaigns: DeclaredCampaign[]) => void): Promise<boolean> {
  try {
    let written: unknown[] = [];
    await changeAnalyticsSetting(actor(), ANALYTICS_KEYS.campaigns, (stored) => (written = withoutCampaign(stored, id)));
    onSaved(readCampaigns(written));
    return true;
  } catch {
    return false;
  }
}

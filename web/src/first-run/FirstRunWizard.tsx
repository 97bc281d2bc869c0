// The first-run wizard: a few questions about the venue, then the answers written as its settings,
// its owner and the starter roles. The device becomes the master only when the questions are
// finished or skipped, never when they begin. The answers, and the owner's PIN proof with them,
// live only in this screen's state.
import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';

import { acceptableAddress, failureMessage } from '../platform/backoffice-client';
import { resyncNow } from '../backoffice';
import { commands } from '../generated/bindings';
import type { SettingsRead } from '../generated/records';
import { changeLanguage, systemLanguage } from '../i18n/i18n';
import { languages } from '../i18n/languages';
import { useT } from '../i18n/react';
import { readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { landNextSignInOn } from '../platform/landing';
import { updatePreferences } from '../platform/preferences';
import { PinPad } from '../staff/PinPad';
import { pinProof, PIN_MIN } from '../staff/pin';
import { store } from '../store';
import { NotAvailable } from '../ui/NotAvailable';
import { Toasts } from '../ui/Toasts';
import { ORDER_TYPES, type Answers, type ChosenPrinter, type OrderType, type Preset } from './answers';
import { countryChoices, currencyChoices } from './choices';
import { hoursProblems, weekOf, WEEKDAY_HOURS, WEEKEND_HOURS, type HoursChoice } from './hours';
import { choosePreset } from './presets';
import { offeredPrinters } from './printers';
import { runApply, type ApplyResult, type RunServices } from './run';
import { coursingApplies, progressOf, questionsOf, SKIPPABLE, stepAfter, stepsFor, type Step, type StepContext } from './steps';
import { readVatPercent, vatPayerOf } from './vat';
import './first-run.css';

export const DISMISSAL_KEY = 'first_run_dismissal';

export type Availability = 'closed' | 'reachable';

export type WizardProps = {
  /** No profile yet: finishing or skipping makes this device the master first; true when it did. */
  createMaster?: () => Promise<boolean>;
  services: RunServices;
  currencyOfCountry: (country: string) => string | null;
  onClose: (availability: Availability) => void;
  /** Opens the join screen instead of saying it is not in this build. */
  onJoin?: () => void;
  onImport?: () => void;
};

const PRESETS: { preset: Preset; key: string }[] = [
  { preset: 'restaurant', key: 'restaurant' },
  { preset: 'cafe_bar', key: 'cafe' },
  { preset: 'shop', key: 'shop' },
  { preset: 'other', key: 'other' },
];

const K = (key: string) => `corvanto.first_run.${key}`;

function Choices({ children }: { children: ReactNode }) {
  return <div className="first-run__choices">{children}</div>;
}

function ChoiceButton({ id, title, hint, onClick, chosen }: { id: string; title: string; hint: string; onClick: () => void; chosen?: boolean }) {
  return (
    <div className="first-run__choice">
      <button type="button" aria-describedby={`${id}-hint`} aria-pressed={chosen} onClick={onClick}>
        {title}
      </button>
      <p id={`${id}-hint`} className="first-run__hint">{hint}</p>
    </div>
  );
}

/** This machine's USB printers and print queues, one choice each; none found gives the note and Continue. */
function PrinterStep({ chosen, onAnswer }: { chosen: string | null; onAnswer: (printer: ChosenPrinter | null) => void }) {
  const { t } = useT();
  const [found, setFound] = useState<ChosenPrinter[] | null>(null);
  useEffect(() => {
    let live = true;
    // A listing that fails counts as an empty one.
    const listed = <T,>(read: Promise<{ status: string; data?: T[] }>) => read.then((r) => (r.status === 'ok' && r.data ? r.data : []), () => []);
    void Promise.all([listed(commands.listUsbDevices()), listed(commands.listSystemPrinters())]).then(([usb, queues]) => {
      if (live) setFound(offeredPrinters(usb, queues));
    });
    return () => {
      live = false;
    };
  }, []);
  if (found === null) return <p role="status">{t(K('printer_looking'))}</p>;
  if (found.length === 0)
    return (
      <>
        <p>{t(K('printer_none'))}</p>
        <p className="first-run__hint">{t(K('printer_none_hint'))}</p>
        <button type="button" className="first-run__primary" onClick={() => onAnswer(null)}>
          {t(K('continue'))}
        </button>
      </>
    );
  return (
    <Choices>
      {found.map((p) => (
        <ChoiceButton key={p.id} id={`printer-${p.id}`} title={p.name} hint={t(K(p.transport === 'usb' ? 'printer_usb' : 'printer_local'))} chosen={chosen === p.id} onClick={() => onAnswer(p)} />
      ))}
    </Choices>
  );
}

function YesNo({ step, yes, no, value, onAnswer }: { step: string; yes: string; no: string; value: boolean | undefined; onAnswer: (yes: boolean) => void }) {
  const { t } = useT();
  return (
    <Choices>
      <ChoiceButton id={`${step}-yes`} title={t(K(`${yes}`))} hint={t(K(`${yes}_hint`))} chosen={value === true} onClick={() => onAnswer(true)} />
      <ChoiceButton id={`${step}-no`} title={t(K(`${no}`))} hint={t(K(`${no}_hint`))} chosen={value === false} onClick={() => onAnswer(false)} />
    </Choices>
  );
}

function OrderTypesStep({ answers, onAnswer }: { answers: Answers; onAnswer: (types: OrderType[]) => void }) {
  const { t } = useT();
  const [chosen, setChosen] = useState<OrderType[]>(answers.orderTypes ?? []);
  const toggle = (type: OrderType) => setChosen((now) => (now.includes(type) ? now.filter((x) => x !== type) : [...now, type]));
  return (
    <>
      <fieldset className="first-run__fields">
        {ORDER_TYPES.map((type) => (
          <label key={type} className="first-run__check">
            <input type="checkbox" checked={chosen.includes(type)} onChange={() => toggle(type)} />
            {t(K(`order_type_${type}`))}
          </label>
        ))}
      </fieldset>
      <p className="first-run__hint">{t(K('order_types_not_platforms'))}</p>
      <button type="button" className="first-run__primary" disabled={chosen.length === 0} onClick={() => onAnswer(ORDER_TYPES.filter((type) => chosen.includes(type)))}>
        {t(K('continue'))}
      </button>
    </>
  );
}

function KitchenStep({ answers, onAnswer }: { answers: Answers; onAnswer: (patch: Answers) => void }) {
  const { t } = useT();
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState(answers.stationName ?? t(K('kitchen_default_station')));
  if (!naming) {
    return <YesNo step="kitchen" yes="kitchen_yes" no="kitchen_no" value={answers.kitchen} onAnswer={(yes) => (yes ? setNaming(true) : onAnswer({ kitchen: false }))} />;
  }
  const blank = name.trim() === '';
  return (
    <>
      <label className="first-run__field">
        {t(K('kitchen_station'))}
        <input value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
      </label>
      <p className="first-run__hint">{blank ? t(K('kitchen_station_blank')) : t(K('kitchen_station_hint'))}</p>
      <button type="button" className="first-run__primary" disabled={blank} onClick={() => onAnswer({ kitchen: true, stationName: name.trim() })}>
        {t(K('continue'))}
      </button>
    </>
  );
}

// This device's language, chosen on the welcome: stored as its preference, and spoken at once.
function LanguagePicker() {
  const { t, language } = useT();
  const [search, setSearch] = useState('');
  const suggested = systemLanguage();
  const folded = search.trim().toLocaleLowerCase();
  const shown = languages.filter((l) => folded === '' || l.label.toLocaleLowerCase().includes(folded) || l.code.startsWith(folded));
  const choose = (code: string) => {
    void updatePreferences({ language: code }).catch(() => undefined);
    void changeLanguage(code);
  };
  const current = languages.find((l) => l.code === language.slice(0, 2))?.label ?? language;
  return (
    <details className="first-run__languages">
      <summary>{current}</summary>
      <label className="first-run__field">
        {t(K('language_search'))}
        <input value={search} autoComplete="off" onChange={(event) => setSearch(event.target.value)} />
      </label>
      {shown.length === 0 ? <p className="first-run__hint">{t(K('language_none'))}</p> : null}
      <ul className="first-run__language-list">
        {shown.map((l) => (
          <li key={l.code}>
            <button type="button" lang={l.code} aria-pressed={language.startsWith(l.code)} onClick={() => choose(l.code)}>
              {l.label}
              {l.code === suggested ? <span className="first-run__hint"> · {t(K('language_suggested'))}</span> : null}
            </button>
          </li>
        ))}
      </ul>
    </details>
  );
}

type Prefill = { venueName: string; country: string; currency: string; vat: string };

function IdentityStep({ answers, venueExists, currencyOfCountry, onAnswer }: { answers: Answers; venueExists: boolean; currencyOfCountry: (c: string) => string | null; onAnswer: (patch: Answers) => void }) {
  const { t } = useT();
  const [name, setName] = useState(answers.venueName ?? '');
  const [country, setCountry] = useState(answers.country ?? '');
  const [currency, setCurrency] = useState(answers.currency ?? '');
  const [currencyByHand, setCurrencyByHand] = useState(answers.currency !== undefined);
  const [vat, setVat] = useState(answers.vatRateBp !== undefined ? String(answers.vatRateBp / 100) : '');
  const [payerByHand, setPayerByHand] = useState<boolean | null>(answers.vatPayer ?? null);
  const ids = useId();
  const countries = useMemo(countryChoices, []);
  const currencies = useMemo(currencyChoices, []);

  // The venue's own settings fill the fields first, where they can be read.
  useEffect(() => {
    if (!venueExists || answers.venueName !== undefined || answers.country !== undefined) return;
    let live = true;
    void readSettings(['venue.name', 'venue.country', 'venue.currency', 'venue.vatRateBp']).catch((): SettingsRead => ({})).then((read) => {
      if (!live) return;
      const v = read['venue.vatRateBp'] ?? 0;
      const prefill: Prefill = { venueName: read['venue.name'] ?? '', country: read['venue.country'] ?? '', currency: read['venue.currency'] ?? '', vat: v > 0 ? String(v / 100) : '' };
      if (prefill.venueName) setName(prefill.venueName);
      if (prefill.country) setCountry(prefill.country);
      if (prefill.currency) {
        setCurrency(prefill.currency);
        setCurrencyByHand(true);
      }
      if (prefill.vat) setVat(prefill.vat);
    });
    return () => {
      live = false;
    };
  }, [venueExists, answers.venueName, answers.country]);

  const reading = readVatPercent(vat);
  const bp = reading.ok ? reading.bp : null;
  const payer = vatPayerOf(bp, payerByHand);
  const pickCountry = (code: string) => {
    setCountry(code);
    const suggested = code ? currencyOfCountry(code) : null;
    if (!currencyByHand && suggested) setCurrency(suggested);
  };
  const answer = () => {
    const patch: Answers = {};
    if (name.trim() !== '') patch.venueName = name.trim();
    if (country) patch.country = country;
    if (currency) patch.currency = currency;
    if (bp !== null) patch.vatRateBp = bp;
    if (bp !== null || payerByHand !== null) patch.vatPayer = payer;
    onAnswer(patch);
  };
  return (
    <>
      <div className="first-run__fields">
        <label className="first-run__field">
          {t(K('identity_venue_name'))}
          <input value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
        </label>
        <div className="first-run__field">
          <label htmlFor={`${ids}-country`}>{t(K('identity_country'))}</label>
          <select id={`${ids}-country`} value={country} onChange={(event) => pickCountry(event.target.value)}>
            <option value="">{t(K('identity_country_none'))}</option>
            {countries.map((c) => (
              <option key={c.code} value={c.code}>{c.name}</option>
            ))}
          </select>
        </div>
        <div className="first-run__field">
          <label htmlFor={`${ids}-currency`}>{t(K('identity_currency'))}</label>
          <select id={`${ids}-currency`} value={currency} onChange={(event) => { setCurrency(event.target.value); setCurrencyByHand(true); }}>
            <option value="">{t(K('identity_currency_none'))}</option>
            {currencies.map((code) => (
              <option key={code} value={code}>{code}</option>
            ))}
          </select>
        </div>
        <label className="first-run__field">
          {t(K('identity_vat'))}
          <input value={vat} inputMode="decimal" autoComplete="off" aria-invalid={!reading.ok} onChange={(event) => setVat(event.target.value)} />
        </label>
        {reading.ok ? null : <p className="first-run__problem" role="alert">{reading.problem}</p>}
        <label className="first-run__check">
          <input type="checkbox" checked={payer} onChange={(event) => setPayerByHand(event.target.checked)} />
          {t(K('identity_vat_payer'))}
        </label>
      </div>
      <p className="first-run__hint">{t(K('identity_hint'))}</p>
      <button type="button" className="first-run__primary" disabled={!reading.ok} onClick={answer}>
        {t(K('continue'))}
      </button>
    </>
  );
}

function TimePair({ days, value, onChange }: { days: string; value: { open: string; close: string }; onChange: (next: { open: string; close: string }) => void }) {
  const { t } = useT();
  return (
    <div className="first-run__times">
      <label className="first-run__field">
        {t(K('hours_opens'), { days })}
        <input value={value.open} inputMode="numeric" autoComplete="off" placeholder="09:00" onChange={(event) => onChange({ ...value, open: event.target.value })} />
      </label>
      <label className="first-run__field">
        {t(K('hours_closes'), { days })}
        <input value={value.close} inputMode="numeric" autoComplete="off" placeholder="22:00" onChange={(event) => onChange({ ...value, close: event.target.value })} />
      </label>
    </div>
  );
}

function HoursStep({ onAnswer }: { onAnswer: (choice: HoursChoice) => void }) {
  const { t } = useT();
  const [kind, setKind] = useState<HoursChoice['kind']>('same');
  const [weekdays, setWeekdays] = useState<{ open: string; close: string }>({ ...WEEKDAY_HOURS });
  const [weekend, setWeekend] = useState<{ open: string; close: string }>({ ...WEEKEND_HOURS });
  const choice: HoursChoice = kind === 'same' ? { kind, ...weekdays } : kind === 'split' ? { kind, weekdays, weekend } : { kind };
  const problems = hoursProblems(choice);
  return (
    <>
      <fieldset className="first-run__fields">
        {(['same', 'split', 'later'] as const).map((option) => (
          <label key={option} className="first-run__check">
            <input type="radio" name="hours" checked={kind === option} onChange={() => setKind(option)} />
            {t(K(`hours_${option}`))}
          </label>
        ))}
      </fieldset>
      {kind === 'same' ? <TimePair days={t(K('hours_every_day'))} value={weekdays} onChange={setWeekdays} /> : null}
      {kind === 'split' ? (
        <>
          <TimePair days={t(K('hours_weekdays'))} value={weekdays} onChange={setWeekdays} />
          <TimePair days={t(K('hours_weekend'))} value={weekend} onChange={setWeekend} />
        </>
      ) : null}
      <p className="first-run__hint">{kind === 'later' ? t(K('hours_later_hint')) : t(K('hours_hint'))}</p>
      {problems.map((problem) => (
        <p key={problem} className="first-run__problem" role="alert">{problem}</p>
      ))}
      <button type="button" className="first-run__primary" disabled={problems.length > 0} onClick={() => onAnswer(choice)}>
        {t(K('continue'))}
      </button>
    </>
  );
}

type PinStage = { kind: 'name' } | { kind: 'choose' } | { kind: 'repeat'; first: string };

function ManagerStep({ answers, onAnswer }: { answers: Answers; onAnswer: (manager: { name: string; pinHash: string }) => void }) {
  const { t } = useT();
  const [name, setName] = useState(answers.manager?.name ?? '');
  const [stage, setStage] = useState<PinStage>({ kind: 'name' });
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  if (stage.kind === 'name') {
    return (
      <form className="first-run__fields" onSubmit={(event) => { event.preventDefault(); if (name.trim()) setStage({ kind: 'choose' }); }}>
        <label className="first-run__field">
          {t(K('manager_name'))}
          <input value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
        </label>
        <button type="submit" className="first-run__primary" disabled={name.trim() === ''}>
          {t(K('manager_pin_next'))}
        </button>
      </form>
    );
  }
  const submit = async (typed: string) => {
    setPin('');
    if (stage.kind === 'choose') {
      setError(null);
      setStage({ kind: 'repeat', first: typed });
    } else if (typed !== stage.first) {
      setError(t('corvanto.login.pins_mismatch'));
      setStage({ kind: 'choose' });
    } else {
      onAnswer({ name: name.trim(), pinHash: await pinProof(typed) });
    }
  };
  return (
    <section className="first-run__pin" aria-labelledby="first-run-pin-prompt">
      <h3 id="first-run-pin-prompt">{stage.kind === 'choose' ? t(K('manager_pin'), { count: PIN_MIN }) : t('corvanto.login.repeat_pin')}</h3>
      <PinPad value={pin} onChange={setPin} onSubmit={(typed) => void submit(typed)} label={t('corvanto.login.pin')} />
      {error ? <p className="first-run__problem" role="alert">{error}</p> : null}
      <button type="button" onClick={() => { setPin(''); setError(null); setStage({ kind: 'name' }); }}>
        {t(K('manager_change_name'))}
      </button>
    </section>
  );
}

/** The settings page each answer lives on, by its tab, and the text that names it. */
const PAGE_OF_TAB: Readonly<Record<string, string>> = {
  orders: 'page_orders', floor: 'page_floor', stations: 'page_stations', identity: 'page_business', hours: 'page_hours',
  printers: 'page_printers', staff: 'page_staff', catalog: 'page_catalog', devices: 'page_devices',
};
export const pageOfTab = (tab: string, t: (key: string) => string) => t(K(PAGE_OF_TAB[tab] ?? `page_${tab}`));

/** The summary's lines: what will be or was set, each with the settings tab where it lives. */
export function summaryLines(answers: Answers, t: (key: string, values?: Record<string, unknown>) => string): { text: string; tab: string }[] {
  const lines: { text: string; tab: string }[] = [];
  if (answers.orderTypes) lines.push({ text: t(K('did_order_types'), { count: answers.orderTypes.length }), tab: 'orders' });
  if (answers.tables !== undefined) lines.push({ text: t(K(answers.tables ? 'did_tables_on' : 'did_tables_off')), tab: 'floor' });
  if (answers.kitchen !== undefined)
    lines.push({ text: answers.kitchen ? t(K('did_kitchen_on'), { name: answers.stationName ?? '' }) : t(K('did_kitchen_off')), tab: 'stations' });
  if (answers.coursing !== undefined && coursingApplies(answers))
    lines.push({ text: t(K(answers.coursing ? 'did_coursing_on' : 'did_coursing_off')), tab: 'orders' });
  if (answers.venueName) lines.push({ text: t(K('did_venue_name'), { name: answers.venueName }), tab: 'identity' });
  if (answers.country || answers.currency || answers.vatRateBp !== undefined) lines.push({ text: t(K('did_identity')), tab: 'identity' });
  if (answers.hours !== undefined) {
    const days = new Set(answers.hours.map((range) => range.day)).size;
    lines.push({ text: days > 0 ? t(K('did_hours_set'), { count: days }) : t(K('did_hours_skipped')), tab: 'hours' });
  }
  if (answers.printer) lines.push({ text: t(K('did_printer'), { name: answers.printer.name }), tab: 'printers' });
  if (answers.manager) lines.push({ text: t(K('did_manager'), { name: answers.manager.name }), tab: 'staff' });
  return lines;
}

/** "Before your first order": what to do next, each a link to the settings tab where it is done. */
export function nextSteps(answers: Answers): { key: string; tab: string }[] {
  return [
    { key: 'next_catalog', tab: 'catalog' },
    ...(answers.tables ? [{ key: 'next_floor', tab: 'floor' }] : []),
    ...(answers.manager ? [{ key: 'next_staff', tab: 'staff' }] : []),
    { key: 'next_devices', tab: 'devices' },
  ];
}

function Summary({ answers, result, busy, onFinish, onRetry, onContinue, onGoTo }: {
  answers: Answers;
  result: ApplyResult | null;
  busy: boolean;
  onFinish: () => void;
  onRetry: () => void;
  onContinue: () => void;
  /** Saves the answers like "Start trading" and lands the next sign-in on the tab. */
  onGoTo: (tab: string) => void;
}) {
  const { t } = useT();
  const lines = summaryLines(answers, t);
  const problems = result?.problems ?? [];
  const notices = result?.notices ?? [];
  return (
    <>
      {lines.length === 0 ? (
        <p>{t(K('did_nothing'))}</p>
      ) : (
        <ul className="first-run__did">
          {lines.map((line) => (
            <li key={line.text}>
              <span>{line.text}</span> <span className="first-run__hint">{t(K('lives_in'), { page: pageOfTab(line.tab, t) })}</span>
            </li>
          ))}
        </ul>
      )}
      <h3>{t(K('next_title'))}</h3>
      <ul className="first-run__next">
        {nextSteps(answers).map((step) => (
          <li key={step.key}>
            <a
              href={`/settings#${step.tab}`}
              className="first-run__link"
              aria-disabled={busy}
              onClick={(event) => {
                event.preventDefault();
                if (!busy) onGoTo(step.tab);
              }}
            >
              {t(K(step.key))}
            </a>{' '}
            <span className="first-run__hint">{t(K('lives_in'), { page: pageOfTab(step.tab, t) })}</span>
          </li>
        ))}
      </ul>
      {problems.length > 0 ? (
        <UnwrittenPanel tone="danger" title={t(K('unwritten_title'))} lines={problems} hint={t(K('unwritten_hint'))} />
      ) : notices.length > 0 ? (
        <UnwrittenPanel tone="warning" title={t(K('unwritten_notice_title'))} lines={notices} />
      ) : null}
      {busy ? <p role="status">{t(K('applying'))}</p> : null}
      <div className="first-run__actions">
        {result === null ? (
          <button type="button" className="first-run__primary" disabled={busy} onClick={onFinish}>
            {t(K('finish'))}
          </button>
        ) : (
          <>
            {problems.length > 0 ? (
              <button type="button" className="first-run__primary" disabled={busy} onClick={onRetry}>
                {t(K('try_again'))}
              </button>
            ) : null}
            <button type="button" disabled={busy} onClick={onContinue}>
              {t(K(problems.length > 0 ? 'continue_anyway' : 'continue'))}
            </button>
          </>
        )}
      </div>
    </>
  );
}

/** The address and the pairing code of the venue's back office; answers the venue's name once paired. */
function ConnectBackoffice({ ensureMaster, onPaired }: { ensureMaster: () => Promise<boolean>; onPaired: (name: string) => void }) {
  const { t } = useT();
  const [address, setAddress] = useState('');
  const [code, setCode] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const ids = useId();
  const base = acceptableAddress(address);
  const pair = async () => {
    if (!base || code.trim() === '' || working) return;
    setWorking(true);
    setFailure(null);
    try {
      if (!(await ensureMaster())) return;
      const answer = await commands.backofficePair({ baseUrl: base, code: code.trim() }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
      if (answer.status === 'error') {
        setFailure(failureMessage(answer.error, t('corvanto.backoffice.pair_failed')));
        return;
      }
      const named = member(answer.data, 'name');
      const name = typeof named === 'string' ? named : '';
      await store.setItem('sync_adapter', 'connected');
      showToast({ tone: 'success', title: t('corvanto.backoffice.paired_with', { name }) });
      void resyncNow();
      onPaired(name);
    } finally {
      setWorking(false);
    }
  };
  return (
    <div className="first-run__connect first-run__fields">
      <div className="first-run__field">
        <label htmlFor={`${ids}-address`}>{t('corvanto.backoffice.address_label')}</label>
        <input id={`${ids}-address`} type="url" autoComplete="off" value={address} disabled={working} onChange={(e) => setAddress(e.target.value)} />
        <p className="first-run__hint">{base ? t('corvanto.backoffice.address_hint') : t('corvanto.backoffice.address_not_https')}</p>
      </div>
      <div className="first-run__field">
        <label htmlFor={`${ids}-code`}>{t('corvanto.backoffice.code_label')}</label>
        <input id={`${ids}-code`} type="text" autoComplete="off" autoCapitalize="characters" value={code} disabled={working} onChange={(e) => setCode(e.target.value.toUpperCase())} />
      </div>
      <button type="button" disabled={!base || code.trim() === '' || working} onClick={() => void pair()}>{t('corvanto.backoffice.pair')}</button>
      {failure ? <p role="alert">{failure}</p> : null}
    </div>
  );
}

export function FirstRunWizard({ createMaster, services, currencyOfCountry, onClose, onJoin, onImport }: WizardProps) {
  const { t } = useT();
  const [answers, setAnswers] = useState<Answers>({});
  const [step, setStep] = useState<Step>('welcome');
  const [history, setHistory] = useState<Step[]>([]);
  const [venueExists, setVenueExists] = useState(!createMaster);
  const [context, setContext] = useState<StepContext>({});
  const [confirmSkip, setConfirmSkip] = useState(false);
  const [joinAsked, setJoinAsked] = useState(false);
  const [connectAsked, setConnectAsked] = useState(false);
  const [connectedTo, setConnectedTo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<ApplyResult | null>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const steps = stepsFor(answers, context);
  const progress = progressOf(step, steps);

  // A venue that exists may already have someone who adds staff: no manager question then.
  useEffect(() => {
    if (!venueExists) return;
    let live = true;
    void commands.getStaffHolding({ permission: 'staff.write' }).then((held) => {
      if (live && held.status === 'ok') setContext((now) => ({ ...now, hasStaffWriter: held.data.some((m) => m.active) }));
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [venueExists]);

  useEffect(() => heading.current?.focus(), [step]);

  const go = (next: Step) => {
    setHistory((past) => [...past, step]);
    setStep(next);
  };
  const answer = (patch: Answers) => {
    const next = { ...answers, ...patch };
    setAnswers(next);
    go(stepAfter(step, next, context));
  };
  const back = () => {
    const previous = history[history.length - 1];
    if (!previous) return;
    setHistory((past) => past.slice(0, -1));
    setStep(previous);
  };

  const ensureMaster = async (): Promise<boolean> => {
    if (venueExists) return true;
    if (!createMaster || !(await createMaster())) return false;
    setVenueExists(true);
    return true;
  };
  const dismiss = (reason: 'answered' | 'declined') => store.setItem(DISMISSAL_KEY, { at: new Date().toISOString(), reason });

  const skipAll = async () => {
    setBusy(true);
    try {
      if (!(await ensureMaster())) return;
      await dismiss('declined');
      onClose('reachable');
    } finally {
      setBusy(false);
    }
  };
  const apply = async (only?: ApplyResult['failed']) => {
    setBusy(true);
    try {
      if (!(await ensureMaster())) return;
      const applied = await runApply(answers, only, services);
      setResult(applied);
      if (applied.problems.length === 0 && applied.notices.length === 0) await finish();
    } finally {
      setBusy(false);
    }
  };
  const finish = async () => {
    await dismiss('answered');
    onClose('closed');
  };

  const answered = Object.keys(answers).length > 0;
  const title = step === 'welcome' ? t(K('welcome_title')) : t(K(`${step}_title`));
  let body: ReactNode;
  switch (step) {
    case 'welcome': {
      const count = questionsOf(steps).length;
      body = (
        <>
          <LanguagePicker />
          {connectedTo !== null ? <p role="status">{t(K('connected_to'), { name: connectedTo })}</p> : null}
          <p>{t(K(createMaster ? 'welcome_lead' : 'welcome_existing'), { count })}</p>
          <Choices>
            <ChoiceButton id="welcome-start" title={t(K('welcome_start_title'))} hint={t(K('welcome_start_hint'))} onClick={() => go(stepAfter('welcome', answers, context))} />
            {createMaster ? <ChoiceButton id="welcome-join" title={t(K('join_link'))} hint={t(K('join_hint'))} onClick={() => (onJoin ? onJoin() : setJoinAsked(true))} /> : null}
            {createMaster && onImport ? <ChoiceButton id="welcome-import" title={t('corvanto.import.link')} hint={t('corvanto.import.link_hint')} onClick={onImport} /> : null}
            {connectedTo === null ? <ChoiceButton id="welcome-connect" title={t(K('connect_title'))} hint={t(K('connect_hint'))} onClick={() => setConnectAsked(true)} /> : null}
          </Choices>
          {connectAsked && connectedTo === null ? (
            <ConnectBackoffice ensureMaster={ensureMaster} onPaired={(name) => {
              setConnectedTo(name);
              setAnswers((now) => ({ ...now, backoffice: 'connected' }));
            }} />
          ) : null}
          {joinAsked ? <NotAvailable surface="corvanto.shell.surface_setup" /> : null}
        </>
      );
      break;
    }
    case 'preset':
      body = (
        <Choices>
          {PRESETS.map(({ preset, key }) => (
            <ChoiceButton
              key={preset}
              id={`preset-${key}`}
              title={t(K(`preset_${key}`))}
              hint={t(K(`preset_${key}_hint`))}
              chosen={answers.preset === preset}
              onClick={() => {
                const next = choosePreset(answers, preset);
                setAnswers(next);
                go(stepAfter('preset', next, context));
              }}
            />
          ))}
        </Choices>
      );
      break;
    case 'order_types':
      body = <OrderTypesStep answers={answers} onAnswer={(orderTypes) => answer({ orderTypes })} />;
      break;
    case 'tables':
      body = <YesNo step="tables" yes="tables_yes" no="tables_no" value={answers.tables} onAnswer={(tables) => answer({ tables })} />;
      break;
    case 'kitchen':
      body = <KitchenStep answers={answers} onAnswer={answer} />;
      break;
    case 'coursing':
      body = <YesNo step="coursing" yes="coursing_yes" no="coursing_no" value={answers.coursing} onAnswer={(coursing) => answer({ coursing })} />;
      break;
    case 'identity':
      body = <IdentityStep answers={answers} venueExists={venueExists} currencyOfCountry={currencyOfCountry} onAnswer={answer} />;
      break;
    case 'hours':
      body = <HoursStep onAnswer={(choice) => answer({ hours: weekOf(choice) })} />;
      break;
    case 'printer':
      body = <PrinterStep chosen={answers.printer?.id ?? null} onAnswer={(printer) => answer({ printer })} />;
      break;
    case 'manager':
      body = <ManagerStep answers={answers} onAnswer={(manager) => answer({ manager })} />;
      break;
    case 'backup':
      body = <NotAvailable surface="corvanto.shell.surface_import" />;
      break;
    case 'summary':
      body = <Summary answers={answers} result={result} busy={busy} onFinish={() => void apply()} onRetry={() => void apply(result?.failed)} onContinue={() => void finish()}
        onGoTo={(tab) => {
          landNextSignInOn({ path: '/settings', state: { tab } });
          void (result === null ? apply() : finish());
        }} />;
      break;
  }

  return (
    <main className="first-run" aria-labelledby="first-run-title">
      <div className="first-run__card">
        {progress ? <p className="first-run__progress">{t(K('progress'), progress)}</p> : null}
        <h2 id="first-run-title" ref={heading} tabIndex={-1}>{title}</h2>
        {step !== 'welcome' && step !== 'summary' ? <p className="first-run__lead">{t(K(`${step}_lead`))}</p> : null}
        {step === 'summary' ? <p className="first-run__lead">{t(K('summary_lead'))}</p> : null}
        {body}
        <div className="first-run__footer">
          {history.length > 0 && result === null ? (
            <button type="button" disabled={busy} onClick={back}>{t(K('back'))}</button>
          ) : null}
          {SKIPPABLE.has(step) ? (
            <button type="button" disabled={busy} onClick={() => go(stepAfter(step, answers, context))}>{t(K('skip_step'))}</button>
          ) : null}
          {step !== 'summary' ? (
            confirmSkip ? (
              <span className="first-run__confirm" role="group" aria-label={t(K('skip_all_question'))}>
                <span>{t(K('skip_all_question'))}</span>
                <button type="button" disabled={busy} onClick={() => void skipAll()}>{t(K('skip_all_confirm'))}</button>
              </span>
            ) : (
              <button type="button" disabled={busy} onClick={() => (answered ? setConfirmSkip(true) : void skipAll())}>{t(K('skip_all'))}</button>
            )
          ) : null}
        </div>
      </div>
      <Toasts />
    </main>
  );
}

/** What applying left unwritten: the parts that failed (an alert) or the notes on what was written. */
function UnwrittenPanel({ tone, title, lines, hint }: { tone: 'danger' | 'warning'; title: string; lines: readonly string[]; hint?: string }) {
  return (
    <div className={`first-run__panel first-run__panel--${tone}`} role={tone === 'danger' ? 'alert' : 'status'}>
      <h3>{title}</h3>
      <ul>
        {lines.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      {hint ? <p>{hint}</p> : null}
    </div>
  );
}

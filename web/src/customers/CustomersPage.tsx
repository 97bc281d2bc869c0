// The customers page: the register of guests, searched as typed, filtered by kind and archive,
// shown fifty at a time; a text that finds nobody may start a new customer, and an identity
// document scanned into the search finds its holder.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { guestName } from '../format/guest-name';
import { commands } from '../generated/bindings';
import type { CustomerFieldsInput, CustomerView } from '../generated/records';
import { useT } from '../i18n/react';
import { mrzCollector, type IdDocument } from '../id-documents';
import { onAnyEvent } from '../platform/client';
import { useCommandSubmit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { holdsPermission, useStaffState } from '../staff/state';
import { CustomerDialog } from './CustomerDialog';
import { isCountry } from './countries';
import { nextLimit, PAGE, suggestions, type Suggestion } from './rules';
import { readCustomerSettings, type CustomerSettings } from './settings';
import { useCustomerList, type KindFilter } from './useCustomerList';
import './customers.css';

const P = 'corvanto.customers.page.';

export type Opened = { customer: CustomerView } | { seed: Partial<CustomerFieldsInput> | null };

const compactId = (text: string) => text.replace(/\s+/gu, '').toLowerCase();

/** The customers whose stored identity number is the document's, spaces and letter case aside. */
export const carriersOf = (items: readonly CustomerView[], number: string) => items.filter((c) => compactId(c.fields.idNumber ?? '') === compactId(number));

function useCustomerSettings(): { settings: CustomerSettings | null; failed: boolean; reload: () => void } {
  const [settings, setSettings] = useState<CustomerSettings | null>(null);
  const [failed, setFailed] = useState(false);
  const load = () => {
    readCustomerSettings().then(
      (read) => {
        setSettings(read);
        setFailed(false);
      },
      () => setFailed(true),
    );
  };
  useEffect(load, []);
  useEffect(() => onAnyEvent((event) => (event === null || event.type === 'config.updated') && load()), []);
  return { settings, failed, reload: load };
}

// A row is drawn again only when its customer changes. Rows are keyed by their place, so that a
// new search writes new texts into the rows already there rather than building fifty new ones.
type RowWords = { individual: string; company: string; exempt: string; archived: string };

const Row = memo(function Row({ customer, groups, words, onOpen }: { customer: CustomerView; groups: CustomerSettings['groups']; words: RowWords; onOpen: (customer: CustomerView) => void }) {
  const f = customer.fields;
  const second = [f.idNumber ?? '', f.phone ?? ''].filter((s) => s !== '').join(' · ');
  const group = f.groupId ? groups.find((g) => g.id === f.groupId) : undefined;
  return (
    <li>
      <button type="button" className={customer.archived ? 'customer-row customer-row--archived' : 'customer-row'} onClick={() => onOpen(customer)}>
        <span className="customer-row__kind" aria-label={f.kind === 'company' ? words.company : words.individual}>{f.kind === 'company' ? '🏢' : '👤'}</span>
        <span className="customer-row__main">
          <span className="customer-row__name">{guestName(f.displayName)}</span>
          {second ? <span className="customer-row__second">{second}</span> : null}
        </span>
        <span className="customer-row__marks">
          {group ? <span className="customer-mark">{group.name}</span> : null}
          {f.vatTreatment === 'exempt' ? <span className="customer-mark customer-mark--exempt">{words.exempt}</span> : null}
          {customer.archived ? <span className="customer-mark customer-mark--archived">{words.archived}</span> : null}
        </span>
      </button>
    </li>
  );
});

type ScanNotice = { kind: 'several'; count: number; number: string } | { kind: 'none'; document: IdDocument } | { kind: 'misread' };

export function CustomersPage() {
  const { t } = useT();
  const staff = useStaffState();
  const mayRead = holdsPermission('customers.read', staff);
  const mayWrite = holdsPermission('customers.write', staff);
  const { settings, failed, reload: reloadSettings } = useCustomerSettings();
  const [text, setText] = useState('');
  const [kind, setKind] = useState<KindFilter>('all');
  const [includeArchived, setIncludeArchived] = useState(false);
  const [limit, setLimit] = useState(PAGE);
  const [opened, setOpened] = useState<Opened | null>(null);
  const [scan, setScan] = useState<ScanNotice | null>(null);
  const collector = useRef(mrzCollector());
  const on = settings?.enabled === true && mayRead;
  const query = useMemo(() => ({ text, includeArchived, kind, limit }), [text, includeArchived, kind, limit]);
  const list = useCustomerList(query, on);
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => list.reload());
  const openCustomer = useCallback((customer: CustomerView) => setOpened({ customer }), []);
  const words = useMemo<RowWords>(
    () => ({ individual: t(`${P}kind_individual`), company: t(`${P}kind_company`), exempt: t(`${P}mark_exempt`), archived: t(`${P}mark_archived`) }),
    [t],
  );

  if (!mayRead) return <section className="customers-page"><p className="customers-page__notice" role="status">{t(`${P}no_access`)}</p></section>;
  if (failed && !settings) {
    return (
      <section className="customers-page">
        <p className="customers-page__notice" role="alert">{t(`${P}load_failed`)}</p>
        <button type="button" className="till-button till-button--outline" onClick={reloadSettings}>{t('common.retry')}</button>
      </section>
    );
  }
  if (!settings) return <section className="customers-page"><p role="status">{t('common.loading')}</p></section>;
  if (!settings.enabled) return <section className="customers-page"><p className="customers-page__notice" role="status">{t(`${P}switched_off`)}</p></section>;

  const changeText = (value: string) => {
    list.ask({ text: value, includeArchived, kind, limit: PAGE });
    setText(value);
    setLimit(PAGE);
    setScan(null);
  };
  const offers: Suggestion[] =
    mayWrite && list.state === 'ok' && list.total === 0 && list.answered?.text === text && text.trim() !== ''
      ? suggestions(text, { defaultKind: settings.defaultKind, mode: settings.idCheck, shape: settings.idShape, venueCountry: settings.venueCountry ?? '', knownCountry: isCountry })
      : [];

  const found = async (document: IdDocument) => {
    const answer = await commands.customersList({ query: document.number, includeArchived: false, kind: null, limit: 50, offset: 0 }).catch(() => null);
    const carriers = answer?.status === 'ok' ? carriersOf(answer.data.items, document.number) : [];
    const [only] = carriers;
    if (carriers.length === 1 && only) {
      setOpened({ customer: only });
    } else if (carriers.length > 1) {
      changeText(document.number);
      setScan({ kind: 'several', count: carriers.length, number: document.number });
    } else {
      setScan({ kind: 'none', document });
    }
  };
  // A wedge scanner types each line of the zone and Enter; the lines are taken out of the search.
  const scanning = settings.scanIds;
  const onEnter = () => {
    if (!scanning) return;
    const read = collector.current.push(text);
    if (read === null) {
      if (/^[A-Z0-9<]{30}$|^[A-Z0-9<]{44}$/u.test(text.trim().toUpperCase())) changeText('');
      return;
    }
    changeText('');
    if (read.ok) void found(read.document);
    else setScan({ kind: 'misread' });
  };

  return (
    <section className="customers-page" aria-label={t(`${P}title`)}>
      <header className="customers-page__header">
        <h1 className="customers-page__title">{t(`${P}title`)}</h1>
        <input
          type="search"
          className="customers-page__search"
          aria-label={t(`${P}search`)}
          placeholder={t(scanning ? `${P}search_or_scan` : `${P}search`)}
          value={text}
          onChange={(event) => changeText(event.target.value)}
          onKeyDown={(event) => event.key === 'Enter' && onEnter()}
        />
        <div className="customers-page__kinds" role="group" aria-label={t(`${P}kind_filter`)}>
          {(['all', 'individual', 'company'] as const).map((k) => (
            <button key={k} type="button" className="till-button till-button--outline" aria-pressed={kind === k} onClick={() => { setKind(k); setLimit(PAGE); }}>
              {t(`${P}filter_${k}`)}
            </button>
          ))}
        </div>
        <label className="customers-page__archived">
          <input type="checkbox" role="switch" checked={includeArchived} onChange={(event) => { setIncludeArchived(event.target.checked); setLimit(PAGE); }} />
          <span>{t(`${P}include_archived`)}</span>
        </label>
        {mayWrite ? (
          <button type="button" className="till-button till-button--primary" onClick={() => setOpened({ seed: null })}>{t(`${P}new`)}</button>
        ) : null}
      </header>
      {scan?.kind === 'several' ? <p className="customers-page__note" role="status">{t(`${P}scan_several`, { count: scan.count, number: scan.number })}</p> : null}
      {scan?.kind === 'misread' ? <p className="customers-page__note" role="alert">{t(`${P}scan_misread`)}</p> : null}
      {scan?.kind === 'none' ? (
        <p className="customers-page__note" role="status">
          {t(`${P}scan_none`, { number: scan.document.number })}{' '}
          {mayWrite ? (
            <button type="button" className="till-button till-button--outline" onClick={() => { setOpened({ seed: scan.document.fields }); setScan(null); }}>
              {t(`${P}scan_create`)}
            </button>
          ) : null}
        </p>
      ) : null}
      {list.state === 'error' ? (
        <p className="customers-page__note" role="alert">
          {t(`${P}list_failed`)} <button type="button" className="till-button till-button--outline" onClick={list.reload}>{t('common.retry')}</button>
        </p>
      ) : null}
      {list.state === 'ok' ? (
        <p className="customers-page__count" role="status">
          {t(`${P}shown`, { shown: list.items.length, total: list.total })}
          {includeArchived ? ` ${t(`${P}archived_included`)}` : ''}
        </p>
      ) : null}
      <ul className="customers-page__list" aria-label={t(`${P}list`)} aria-busy={!list.settled}>
        {list.items.map((customer, at) => (
          <Row key={at} customer={customer} groups={settings.groups} words={words} onOpen={openCustomer} />
        ))}
      </ul>
      {list.state === 'ok' && list.items.length < list.total ? (
        <button type="button" className="till-button till-button--outline customers-page__more" onClick={() => setLimit((l) => nextLimit(l, list.total))}>
          {t(`${P}show_more`, { count: Math.min(PAGE, list.total - list.items.length) })}
        </button>
      ) : null}
      {offers.length > 0 ? (
        <div className="customers-page__offers" aria-label={t(`${P}offers`)}>
          <p>{t(`${P}nobody_found`)}</p>
          {offers.map((offer) => (
            <button key={`${offer.kind}-${offer.field}`} type="button" className="till-button till-button--outline" onClick={() => setOpened({ seed: offer.seed })}>
              {t(`${P}offer_${offer.field}`, { text: text.trim(), kind: t(`${P}kind_${offer.kind}`) })}
            </button>
          ))}
        </div>
      ) : null}
      {opened ? (
        <CustomerDialog
          customer={'customer' in opened ? opened.customer : null}
          seed={'seed' in opened ? opened.seed : null}
          settings={settings}
          submit={submit}
          onClose={() => setOpened(null)}
        />
      ) : null}
      {approvalUi}
    </section>
  );
}

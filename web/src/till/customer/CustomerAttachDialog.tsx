// "Attach a customer": search and tap, or scan the guest's ID document; staff who may add
// customers can create one here, seeded from the search or the scan, and it is attached at once.
import { useEffect, useRef, useState } from 'react';

import { ERASED_GUEST, guestName } from '../../format/guest-name';
import { commands } from '../../generated/bindings';
import type { CustomerFieldsInput, CustomerView, OrderView } from '../../generated/records';
import { compactNumber, type IdDocument } from '../../id-documents';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { holdsPermission } from '../../staff/state';
import { useBusyRunner } from '../../ui/busy';
import { TillDialog } from '../../ui/Dialog';
import { rememberBirthDate } from './birth-dates';
import { cleanedFields, seedOf } from './seeds';
import { groupName, type CustomerSettings } from './settings';
import { useIdDocumentReader } from './useIdDocumentReader';
import { MemberBadge, useMemberStates } from './MemberBadge';
import './customer.css';

const K = 'corvanto.order_customer.';

export type ScanBanner =
  | { kind: 'no_number'; label: string }
  | { kind: 'several'; count: number; id: string }
  | { kind: 'none'; label: string; id: string };

/** Customers carrying the document's number: spaces removed, upper case, as the number is kept. */
export const carriers = (found: readonly CustomerView[], number: string) =>
  found.filter((c) => !c.archived && compactNumber(c.fields.idNumber ?? '') === compactNumber(number));

async function search(query: string): Promise<CustomerView[]> {
  const text = query.trim();
  const answer = await commands.customersList({ query: text === '' ? null : text, includeArchived: false, kind: null, limit: 50, offset: 0 });
  return answer.status === 'ok' ? answer.data.items : [];
}

function NewCustomerForm({ seed, country, onSave, onCancel, busy }: {
  seed: CustomerFieldsInput; country: string | null; busy: boolean; onSave: (fields: CustomerFieldsInput) => void; onCancel: () => void;
}) {
  const { t } = useT();
  const [form, setForm] = useState({
    displayName: seed.displayName, phone: seed.phone ?? '', email: seed.email ?? '', idNumber: seed.idNumber ?? '', birthDate: seed.birthDate ?? null,
    kind: seed.kind, country: seed.country ?? country,
  });
  const field = (key: 'displayName' | 'phone' | 'email' | 'idNumber', label: string) => (
    <label className="adjust-field">
      <span>{t(label)}</span>
      <input className="till-input" value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.currentTarget.value })} />
    </label>
  );
  return (
    <form className="adjust-stack" aria-label={t(`${K}new_title`)} onSubmit={(e) => { e.preventDefault(); onSave(cleanedFields(form)); }}>
      {field('displayName', `${K}field_name`)}
      {field('phone', `${K}field_phone`)}
      {field('email', `${K}field_email`)}
      {field('idNumber', `${K}field_id_number`)}
      <div className="adjust-row">
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>{t(`${K}cancel`)}</button>
        <button type="submit" className="till-button till-button--primary" disabled={busy || form.displayName.trim() === ''}>{t(`${K}save_attach`)}</button>
      </div>
    </form>
  );
}

export function CustomerAttachDialog({ order, settings, onClose }: { order: OrderView; settings: CustomerSettings; onClose: () => void }) {
  const { t } = useT();
  const { submit } = useTill();
  const { busy, run } = useBusyRunner();
  const mayWrite = holdsPermission('customers.write');
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<CustomerView[] | null>(null);
  const [banner, setBanner] = useState<ScanBanner | null>(null);
  const [scanned, setScanned] = useState<IdDocument | null>(null);
  const [creating, setCreating] = useState<CustomerFieldsInput | null>(null);
  const reading = useRef(0);
  // The first twenty found are read, the rows a person scans before searching more narrowly.
  const members = useMemberStates((found ?? []).slice(0, 20).map((c) => c.customerId), settings.loyaltyOn);

  useEffect(() => {
    const mine = ++reading.current;
    void search(query).then((items) => mine === reading.current && setFound(items));
  }, [query]);

  const assign = async (customer: { customerId: string; birthDate?: string | null }) => {
    const done = await submit('order.assign_customer', { orderId: order.id, customerId: customer.customerId });
    if (!done) return;
    rememberBirthDate(order.id, customer.birthDate);
    onClose();
  };
  const attach = (customer: { customerId: string; birthDate?: string | null }) => run('attach', () => assign(customer));

  const readingIds = useIdDocumentReader(settings.scanIds, (document) => {
    setQuery('');
    setCreating(null);
    setScanned(document);
    rememberBirthDate(order.id, document.birthDate);
    const label = t(`${K}document_${document.label}`);
    if (!document.number) return setBanner({ kind: 'no_number', label });
    void run('scan', async () => {
      const holders = carriers(await search(document.number), document.number);
      reading.current += 1;
      const only = holders.length === 1 ? holders[0] : undefined;
      if (only) {
        setBanner(null);
        await assign({ customerId: only.customerId, birthDate: only.fields.birthDate ?? document.birthDate });
        return;
      }
      if (holders.length > 1) {
        setBanner({ kind: 'several', count: holders.length, id: document.number });
        setQuery(document.number);
        return;
      }
      setBanner({ kind: 'none', label, id: document.number });
    });
  });

  const create = (fields: CustomerFieldsInput) =>
    run('create', async () => {
      const done = await submit('customer.create', { fields });
      const created = done?.events.find((e) => e.type === 'customer.created');
      if (!created || created.type !== 'customer.created') return;
      await assign({ customerId: created.payload.customerId, birthDate: fields.birthDate ?? null });
    });

  const bannerText = banner === null ? null
    : banner.kind === 'no_number' ? t(`${K}scan_no_number`, { label: banner.label })
    : banner.kind === 'several' ? t(`${K}scan_several`, { count: banner.count, id: banner.id })
    : t(`${K}scan_none`, { label: banner.label, id: banner.id });

  return (
    <TillDialog
      title={t(`${K}attach_title`)}
      onClose={onClose}
      wide
      footer={creating ? undefined : <button type="button" className="till-button till-button--outline" onClick={onClose}>{t(`${K}close`)}</button>}
    >
      {creating ? (
        <NewCustomerForm seed={creating} country={settings.country} busy={busy !== null} onCancel={() => setCreating(null)} onSave={create} />
      ) : (
        <div className="adjust-stack">
          <label className="adjust-field">
            <span>{t(`${K}search_label`)}</span>
            <span className="customer-search">
              <input className="till-input" type="search" autoFocus aria-label={t(`${K}search_label`)} value={query} placeholder={t(`${K}search_placeholder`)} onChange={(e) => setQuery(e.currentTarget.value)} />
              {readingIds ? <span className="badge customer-search__scan" title={t(`${K}scan_on`)}>{t(`${K}scan_mark`)}</span> : null}
            </span>
          </label>
          {bannerText ? (
            <div className="customer-banner" role="status">
              <p>{bannerText}</p>
              {banner?.kind === 'none' && mayWrite && scanned ? (
                <button type="button" className="till-button till-button--outline" onClick={() => setCreating({ ...scanned.fields, kind: 'individual' })}>{t(`${K}scan_create`)}</button>
              ) : null}
            </div>
          ) : null}
          {found === null ? <p role="status">{t('common.loading')}</p> : found.length === 0 ? (
            <p>{t(mayWrite ? `${K}no_match` : `${K}no_match_read_only`)}</p>
          ) : (
            <ul className="customer-results">
              {found.map((customer) => {
                const group = groupName(settings.groups, customer.fields.groupId);
                const name = customer.fields.displayName === ERASED_GUEST ? guestName(ERASED_GUEST) : customer.fields.displayName;
                return (
                  <li key={customer.customerId}>
                    <button type="button" className="till-button till-button--outline customer-results__row" disabled={busy !== null}
                      onClick={() => void attach({ customerId: customer.customerId, birthDate: customer.fields.birthDate ?? null })}>
                      <span className="customer-results__name">{name}</span>
                      {customer.fields.kind === 'company' ? <span className="badge">{t(`${K}kind_company`)}</span> : null}
                      {group ? <span className="badge">{group}</span> : null}
                      {customer.fields.vatTreatment === 'exempt' ? <span className="badge badge--warning">{t(`${K}exempt_badge`)}</span> : null}
                      <MemberBadge state={members.get(customer.customerId)} />
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          {mayWrite ? (
            <button type="button" className="till-button till-button--outline" onClick={() => setCreating(seedOf(query))}>{t(`${K}new_customer`)}</button>
          ) : null}
        </div>
      )}
    </TillDialog>
  );
}

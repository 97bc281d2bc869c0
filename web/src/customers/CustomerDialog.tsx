// One customer: a new one opens straight into the form; an existing one into its details and its
// activity, with editing, archiving and erasure for those who may.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime } from '../format/dates';
import { guestName } from '../format/guest-name';
import { commands } from '../generated/bindings';
import type { B2bDocumentRow, CustomerActivityView, CustomerFieldsInput, CustomerView } from '../generated/records';
import { useT } from '../i18n/react';
import { LoyaltyPanel } from '../loyalty';
import { LEDGER_EVENT } from '../tax-documents/terminal';
import { listen } from '../events';
import { errorText } from '../logger';
import { onAnyEvent } from '../platform/client';
import type { Submit } from '../staff/commands';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { CustomerFormFields } from './CustomerForm';
import { ErasureDialog } from './ErasureDialog';
import { checkIdentity, cleanFields, formFor, ruleFor, type CustomerForm, type CustomerKind } from './rules';
import type { CustomerSettings } from './settings';

const D = 'corvanto.customers.dialog.';
const F = 'corvanto.customers.form.';

/** Where the orders and reservations pages are opened for one customer: the route's state. */
export type CustomerScope = { customerId: string; customerName: string };

export const reloadsActivity = (type: string): boolean => type.startsWith('order.') || type.startsWith('reservation.');

function useActivity(customerId: string | null): CustomerActivityView | null {
  const [activity, setActivity] = useState<CustomerActivityView | null>(null);
  const read = useCallback(() => {
    if (customerId === null) return;
    commands.customerActivity({ customerId }).then((r) => r.status === 'ok' && setActivity(r.data), () => undefined);
  }, [customerId]);
  useEffect(read, [read]);
  useEffect(() => onAnyEvent((event) => (event === null || reloadsActivity(event.type)) && read()), [read]);
  return activity;
}

/** How many of the customer's revenue-service documents the activity lists, newest first. */
export const REVENUE_DOCUMENTS_SHOWN = 20;

type RevenueDocuments = { rows: B2bDocumentRow[] } | { failed: string };

// Read again on an order's event and whenever the ledger moves.
function useRevenueDocuments(customerId: string): RevenueDocuments | null {
  const [documents, setDocuments] = useState<RevenueDocuments | null>(null);
  const read = useCallback(() => {
    commands.b2bDocumentsForCustomer({ customerId, limit: REVENUE_DOCUMENTS_SHOWN }).then(
      (r) => setDocuments(r.status === 'ok' ? { rows: r.data } : { failed: errorText(r.error) }),
      (error: unknown) => setDocuments({ failed: errorText(error) }),
    );
  }, [customerId]);
  useEffect(read, [read]);
  useEffect(() => onAnyEvent((event) => (event === null || event.type.startsWith('order.')) && read()), [read]);
  useEffect(() => listen(LEDGER_EVENT, read), [read]);
  return documents;
}

const sum = (minor: number) => (minor / 100).toFixed(2);

function RevenueDocumentsBlock({ customerId }: { customerId: string }) {
  const { t } = useT();
  const documents = useRevenueDocuments(customerId);
  return (
    <section className="customer-activity__block">
      <h3>{t('corvanto.b2b.customer_documents')}</h3>
      {documents === null ? (
        <p role="status">{t('common.loading')}</p>
      ) : 'failed' in documents ? (
        <p role="alert">{t('corvanto.b2b.customer_documents_failed', { error: documents.failed })}</p>
      ) : documents.rows.length === 0 ? (
        <p>{t('corvanto.b2b.customer_documents_none')}</p>
      ) : (
        <ul className="customer-documents" aria-label={t('corvanto.b2b.customer_documents')}>
          {documents.rows.map((d) => (
            <li key={d.id}>
              {[
                t(`corvanto.b2b_sheet.kind_${d.kind === 'waybill' ? 'waybill' : 'invoice'}`),
                t(`corvanto.b2b.status_${d.status}`),
                d.rsgeNumber ? `№ ${d.rsgeNumber}` : null,
                d.businessDate,
                sum(d.grossTotal),
              ].filter((part) => part !== null).join(' · ')}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Details({ customer, settings }: { customer: CustomerView; settings: CustomerSettings }) {
  const { t } = useT();
  const f = customer.fields;
  const group = f.groupId ? (settings.groups.find((g) => g.id === f.groupId)?.name ?? t(`${F}group_removed`, { id: f.groupId })) : null;
  const facts: [string, string | null | undefined][] = [
    ['kind', t(`${F}kind_${f.kind === 'company' ? 'company' : 'individual'}`)],
    ['vat_number', f.vatNumber], ['legal_name', f.legalName], ['legal_name_intl', f.legalNameIntl], ['id_number', f.idNumber],
    ['phone', f.phone], ['email', f.email], ['birth_date', f.birthDate], ['country', f.country], ['group', group], ['address', f.address],
    ['contact_person', f.contactPerson], ['contact_phone', f.contactPhone], ['note', f.note],
    ['vat_treatment', f.vatTreatment === 'exempt' ? t(`${F}vat_exempt`) : t(`${F}vat_standard`)],
    ['exempt_basis', f.vatExemptBasis], ['exempt_reference', f.vatExemptReference],
  ];
  return (
    <dl className="customer-details">
      {facts.filter(([, value]) => value).map(([label, value]) => (
        <div key={label} className="customer-details__fact"><dt>{t(`${F}${label}`)}</dt><dd>{value}</dd></div>
      ))}
      {customer.archived ? <p className="customer-mark customer-mark--archived">{t('corvanto.customers.page.mark_archived')}</p> : null}
    </dl>
  );
}

function Activity({ customer, settings, submit }: { customer: CustomerView; settings: CustomerSettings; submit: Submit }) {
  const { t } = useT();
  const navigate = useNavigate();
  const activity = useActivity(customer.customerId);
  const scope: CustomerScope = { customerId: customer.customerId, customerName: guestName(customer.fields.displayName) };
  return (
    <div className="customer-activity">
      {activity ? (
        <section className="customer-activity__block">
          <h3>{t(`${D}orders`)}</h3>
          <p>{t(`${D}orders_counts`, { closed: activity.ordersClosed, open: activity.ordersOpen })}</p>
          {activity.lastOrderAt ? <p>{t(`${D}last_order`, { at: formatDateTime(activity.lastOrderAt) })}</p> : null}
          <button type="button" className="till-button till-button--outline" onClick={() => navigate('/orders', { state: scope })}>{t(`${D}filter_orders`)}</button>
        </section>
      ) : (
        <p role="status">{t('common.loading')}</p>
      )}
      {settings.revenueDocuments ? <RevenueDocumentsBlock customerId={customer.customerId} /> : null}
      <LoyaltyPanel customerId={customer.customerId} on={settings.loyalty} submit={submit} />
      {activity && settings.reservations ? (
        <section className="customer-activity__block">
          <h3>{t(`${D}bookings`)}</h3>
          <p>{t(`${D}bookings_counts`, { made: activity.reservationsMade, cancelled: activity.reservationsCancelled })}</p>
          {activity.reservationsNoShow > 0 ? <p className="customer-warning" role="alert">{t(`${D}no_shows`, { count: activity.reservationsNoShow })}</p> : null}
          {activity.lastReservationAt ? <p>{t(`${D}last_booking`, { at: formatDateTime(activity.lastReservationAt) })}</p> : null}
          <button type="button" className="till-button till-button--outline" onClick={() => navigate('/reservations', { state: scope })}>{t(`${D}open_bookings`)}</button>
        </section>
      ) : null}
    </div>
  );
}

export function CustomerDialog({ customer, seed, settings, submit, onClose }: {
  customer: CustomerView | null;
  seed: Partial<CustomerFieldsInput> | null;
  settings: CustomerSettings;
  submit: Submit;
  onClose: () => void;
}) {
  const { t } = useT();
  const staff = useStaffState();
  const mayWrite = holdsPermission('customers.write', staff);
  const mayErase = holdsPermission('customers.erase', staff);
  const fresh = () => formFor(customer?.fields ?? null, seed, { defaultKind: settings.defaultKind, venueCountry: settings.venueCountry });
  const [form, setForm] = useState<CustomerForm>(fresh);
  const [editing, setEditing] = useState(customer === null);
  const [tab, setTab] = useState<'details' | 'activity'>('details');
  const [sending, setSending] = useState(false);
  const [confirmArchive, setConfirmArchive] = useState(false);
  const [erasing, setErasing] = useState(false);
  const kind: CustomerKind = form.kind === 'company' ? 'company' : 'individual';
  const idCheck = checkIdentity(form.idNumber, kind, ruleFor(kind, settings.idShape, form.country || (settings.venueCountry ?? '')), settings.idCheck);
  const savable = form.displayName.trim() !== '' && !idCheck.blocks && !sending;
  const change = (member: keyof CustomerForm, value: string) => setForm((f) => ({ ...f, [member]: value }));

  const send = async (run: () => Promise<unknown>, closeAfter: boolean) => {
    setSending(true);
    const done = await run().finally(() => setSending(false));
    if (done && closeAfter) onClose();
    return done;
  };
  const save = () =>
    void send(
      () => (customer ? submit('customer.update', { customerId: customer.customerId, fields: cleanFields(form) }) : submit('customer.create', { fields: cleanFields(form) })),
      true,
    );
  const archive = (archived: boolean) => {
    setConfirmArchive(false);
    void send(() => (customer ? submit('customer.archive', { customerId: customer.customerId, archived }) : Promise.resolve(null)), true);
  };

  const title = customer ? guestName(customer.fields.displayName) : t(`${D}new_title`);
  const footer = editing ? (
    <>
      <button type="button" className="till-button till-button--outline" onClick={() => (customer ? (setEditing(false), setForm(fresh())) : onClose())}>{t('common.cancel')}</button>
      <button type="button" className="till-button till-button--primary" disabled={!savable} onClick={save}>{t('common.save')}</button>
    </>
  ) : confirmArchive ? (
    <>
      <span className="customer-confirm">{t(`${D}archive_question`, { name: title })}</span>
      <button type="button" className="till-button till-button--outline" onClick={() => setConfirmArchive(false)}>{t('common.cancel')}</button>
      <button type="button" className="till-button till-button--danger" onClick={() => archive(true)}>{t(`${D}archive_confirm`)}</button>
    </>
  ) : (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
      {mayWrite ? <button type="button" className="till-button till-button--outline" onClick={() => { setEditing(true); setTab('details'); }}>{t(`${D}edit`)}</button> : null}
      {mayWrite && customer ? (
        customer.archived ? (
          <button type="button" className="till-button till-button--outline" disabled={sending} onClick={() => archive(false)}>{t(`${D}restore`)}</button>
        ) : (
          <button type="button" className="till-button till-button--outline" disabled={sending} onClick={() => setConfirmArchive(true)}>{t(`${D}archive`)}</button>
        )
      ) : null}
      {mayErase && customer ? <button type="button" className="till-button till-button--danger" onClick={() => setErasing(true)}>{t(`${D}erase`)}</button> : null}
    </>
  );

  return (
    <>
      <TillDialog title={title} onClose={onClose} wide footer={footer}>
        {customer && !editing ? (
          <>
            <div className="customer-tabs" role="tablist">
              {(['details', 'activity'] as const).map((name) => (
                <button key={name} type="button" role="tab" aria-selected={tab === name} className="till-button till-button--outline" onClick={() => setTab(name)}>{t(`${D}tab_${name}`)}</button>
              ))}
            </div>
            {tab === 'details' ? <Details customer={customer} settings={settings} /> : <Activity customer={customer} settings={settings} submit={submit} />}
          </>
        ) : (
          <CustomerFormFields form={form} change={change} settings={settings} existing={customer !== null} idCheck={idCheck} />
        )}
      </TillDialog>
      {erasing && customer ? <ErasureDialog customer={customer} submit={submit} onClose={() => setErasing(false)} onErased={onClose} /> : null}
    </>
  );
}

// The customer form by kind: a person's fields or a company's, the identity number with its check
// and the VAT number with its shape warning.
import { useId, useMemo, type ReactNode } from 'react';

import { useT } from '../i18n/react';
import { DateField } from '../ui/DateField';
import { checkVatNumber } from '../id-documents';
import { countries } from './countries';
import type { CustomerForm as Form, IdCheck } from './rules';
import type { CustomerSettings } from './settings';

const F = 'corvanto.customers.form.';
// The engine keeps an exemption ground of at most 64 characters.
const GROUND_MAX = 64;

function Field({ label, note, children }: { label: string; note?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="customer-field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {note ? <p className="customer-field__note">{note}</p> : null}
    </div>
  );
}

export function CustomerFormFields({ form, change, settings, existing, idCheck }: {
  form: Form;
  change: (member: keyof Form, value: string) => void;
  settings: CustomerSettings;
  /** An existing customer keeps its kind. */
  existing: boolean;
  idCheck: IdCheck;
}) {
  const { t, language } = useT();
  const listed = useMemo(() => countries(language), [language]);
  const text = (member: keyof Form, label: string, type = 'text', note?: ReactNode) => (
    <Field label={t(`${F}${label}`)} note={note}>
      {(id) => <input id={id} type={type} className="customer-input" value={form[member]} onChange={(event) => change(member, event.target.value)} />}
    </Field>
  );
  const company = form.kind === 'company';
  const groupShown = settings.groups.length > 0 || form.groupId !== '';
  const groupGone = form.groupId !== '' && !settings.groups.some((g) => g.id === form.groupId);
  const vat = company && form.vatNumber.trim() !== '' ? checkVatNumber(form.vatNumber) : null;
  const idNote =
    idCheck.state === 'mismatch'
      ? t(idCheck.blocks ? `${F}id_mismatch_blocks` : `${F}id_mismatch_warns`, { hint: idCheck.hint ?? '' })
      : idCheck.state === 'missing' && idCheck.blocks
        ? t(`${F}id_required`)
        : idCheck.hint
          ? t(`${F}id_hint`, { hint: idCheck.hint })
          : undefined;

  const kindField = existing ? (
    <p className="customer-field__note">{t(`${F}kind_fixed`, { kind: t(`${F}kind_${form.kind}`) })}</p>
  ) : (
    <div className="customer-kinds" role="group" aria-label={t(`${F}kind`)}>
      {(['individual', 'company'] as const).map((k) => (
        <button key={k} type="button" className="till-button till-button--outline" aria-pressed={form.kind === k} onClick={() => change('kind', k)}>
          {t(`${F}kind_${k}`)}
        </button>
      ))}
    </div>
  );
  const countryField = (
    <Field label={t(`${F}country`)}>
      {(id) => (
        <>
          <input id={id} list={`${id}-list`} className="customer-input" value={form.country} onChange={(event) => change('country', event.target.value.toUpperCase().slice(0, 2))} />
          <datalist id={`${id}-list`}>{listed.map((c) => <option key={c.code} value={c.code}>{c.name}</option>)}</datalist>
        </>
      )}
    </Field>
  );
  const groupField = groupShown ? (
    <Field label={t(`${F}group`)}>
      {(id) => (
        <select id={id} className="customer-input" value={form.groupId} onChange={(event) => change('groupId', event.target.value)}>
          <option value="">{t(`${F}group_none`)}</option>
          {settings.groups.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
          {groupGone ? <option value={form.groupId}>{t(`${F}group_removed`, { id: form.groupId })}</option> : null}
        </select>
      )}
    </Field>
  ) : null;
  const identity = (
    <Field label={t(company ? `${F}registration_number` : `${F}id_number`)} note={idNote}>
      {(id) => <input id={id} className={idCheck.state === 'mismatch' ? 'customer-input customer-input--warn' : 'customer-input'} value={form.idNumber} onChange={(event) => change('idNumber', event.target.value)} />}
    </Field>
  );
  const legal = (
    <>
      {text('legalName', settings.secondName ? 'legal_name_local' : 'legal_name')}
      {settings.secondName ? text('legalNameIntl', 'legal_name_intl') : null}
    </>
  );
  const vatTreatment = (
    <>
      <Field label={t(`${F}vat_treatment`)}>
        {(id) => (
          <select id={id} className="customer-input" value={form.vatTreatment} onChange={(event) => change('vatTreatment', event.target.value)}>
            <option value="standard">{t(`${F}vat_standard`)}</option>
            <option value="exempt">{t(`${F}vat_exempt`)}</option>
          </select>
        )}
      </Field>
      {form.vatTreatment === 'exempt' ? (
        <>
          <Field label={t(`${F}exempt_basis`)}>
            {(id) => <input id={id} className="customer-input" maxLength={GROUND_MAX} value={form.vatExemptBasis} onChange={(event) => change('vatExemptBasis', event.target.value)} />}
          </Field>
          {text('vatExemptReference', 'exempt_reference')}
        </>
      ) : null}
    </>
  );

  return (
    <div className="customer-form">
      {kindField}
      {company ? (
        <>
          {text('vatNumber', 'vat_number', 'text', vat && vat.state !== 'ok' ? t(`${F}vat_${vat.state}`) : undefined)}
          {text('displayName', 'display_name')}
          {legal}
          {identity}
          {countryField}
          {groupField}
          {vatTreatment}
          {text('phone', 'phone', 'tel')}
          {text('email', 'email', 'email')}
          {text('address', 'address')}
          {text('contactPerson', 'contact_person')}
          {text('contactPhone', 'contact_phone', 'tel')}
          {text('note', 'note')}
        </>
      ) : (
        <>
          {text('displayName', 'display_name')}
          {text('phone', 'phone', 'tel')}
          <Field label={t(`${F}birth_date`)}>
            {(id) => <DateField id={id} className="customer-input" optional value={form.birthDate} onChange={(day) => change('birthDate', day)} />}
          </Field>
          {countryField}
          {groupField}
          {identity}
          {legal}
          {text('email', 'email', 'email')}
          {text('address', 'address')}
          {text('note', 'note')}
          {vatTreatment}
        </>
      )}
    </div>
  );
}

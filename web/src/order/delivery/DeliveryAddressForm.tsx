// The delivery address fields, shared by the new-order dialog and the till's address dialog.
import { useId } from 'react';

import { useT } from '../../i18n/react';
import { withField, type AddressForm } from './form';

function Field({ form, field, label, onChange, type = 'text' }: {
  form: AddressForm;
  field: keyof AddressForm;
  label: string;
  onChange: (form: AddressForm) => void;
  type?: string;
}) {
  const id = useId();
  return (
    <div className="delivery-form__field">
      <label htmlFor={id}>{label}</label>
      <input id={id} type={type} value={form[field]} onChange={(event) => onChange(withField(form, field, event.target.value))} />
    </div>
  );
}

export function DeliveryAddressForm({ form, onChange }: { form: AddressForm; onChange: (form: AddressForm) => void }) {
  const { t } = useT();
  const field = (name: keyof AddressForm, key: string, type?: string) => <Field form={form} field={name} label={t(key)} onChange={onChange} type={type} />;
  return (
    <div className="delivery-form">
      {field('phone', 'corvanto.delivery.phone', 'tel')}
      {field('street', 'corvanto.delivery.street')}
      <div className="delivery-form__row">
        {field('apartment', 'corvanto.delivery.apartment')}
        {field('floor', 'corvanto.delivery.floor')}
        {field('entrance', 'corvanto.delivery.entrance')}
      </div>
      <div className="delivery-form__row">
        {field('city', 'corvanto.delivery.city')}
        {field('accessCode', 'corvanto.delivery.door_code')}
      </div>
      {field('instructions', 'corvanto.delivery.note')}
    </div>
  );
}

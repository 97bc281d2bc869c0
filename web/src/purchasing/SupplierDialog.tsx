// A supplier's name, contacts and company identifiers, saved whole against the revision it was opened at.
import { useState } from 'react';

import type { Supplier, SupplierIdentifier } from '../generated/records';
import { useT } from '../i18n/react';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { MAX_IDENTIFIERS, supplierSavable } from './book';

const S = 'corvanto.purchasing.supplier.';

export const newSupplier = (): Supplier => ({
  id: crypto.randomUUID(), revision: 0, name: '', email: '', phone: '', address: '', identifiers: [], archived: false, ownerScope: null,
});

/** Saves the supplier as it stands, against its own revision; true when it was saved. */
export async function saveSupplier(submit: Submit, supplier: Supplier, label: string): Promise<boolean> {
  return (await submit('purchasing.supplier_save', { expectedRevision: supplier.revision, supplier }, label)) !== null;
}

export function SupplierDialog({ start, submit, onClose }: { start: Supplier; submit: Submit; onClose: () => void }) {
  const { t } = useT();
  const [supplier, setSupplier] = useState<Supplier>(start);
  const [busy, setBusy] = useState(false);
  const ids = supplier.identifiers ?? [];
  const savable = supplierSavable(supplier);
  const setId = (i: number, change: Partial<SupplierIdentifier>) => setSupplier({ ...supplier, identifiers: ids.map((id, j) => (j === i ? { ...id, ...change } : id)) });
  const text = (key: 'name' | 'email' | 'phone') => (
    <label className="stock-field">
      <span>{t(`${S}${key}`)}</span>
      <input type="text" autoComplete="off" inputMode={key === 'email' ? 'email' : key === 'phone' ? 'tel' : undefined} value={supplier[key]} onChange={(e) => setSupplier({ ...supplier, [key]: e.target.value })} />
    </label>
  );
  const save = async () => {
    setBusy(true);
    const cleaned = {
      ...supplier,
      identifiers: ids.map((i) => ({ country: i.country.trim().toUpperCase(), kind: i.kind.trim(), value: i.value.trim() })),
    };
    const saved = await saveSupplier(submit, cleaned, t(`${S}save`));
    setBusy(false);
    if (saved) onClose();
  };
  return (
    <TillDialog title={t(start.revision === 0 ? `${S}title_new` : `${S}title_edit`)} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!savable || busy} onClick={() => void save()}>{t(`${S}save`)}</button>
      </>
    }>
      {text('name')}
      {text('email')}
      {text('phone')}
      <label className="stock-field">
        <span>{t(`${S}address`)}</span>
        <textarea rows={3} value={supplier.address} onChange={(e) => setSupplier({ ...supplier, address: e.target.value })} />
      </label>
      <fieldset className="stock-section">
        <legend>{t(`${S}identifiers`)}</legend>
        <ul className="stock-lines">
          {ids.map((id, i) => (
            <li key={i} className="stock-line">
              <input aria-label={t(`${S}country`)} placeholder={t(`${S}country`)} maxLength={2} value={id.country} onChange={(e) => setId(i, { country: e.target.value })} />
              <input aria-label={t(`${S}kind`)} placeholder={t(`${S}kind`)} value={id.kind} onChange={(e) => setId(i, { kind: e.target.value })} />
              <input aria-label={t(`${S}value`)} placeholder={t(`${S}value`)} value={id.value} onChange={(e) => setId(i, { value: e.target.value })} />
              <button type="button" className="till-button" aria-label={t(`${S}remove_identifier`)} onClick={() => setSupplier({ ...supplier, identifiers: ids.filter((_, j) => j !== i) })}>×</button>
            </li>
          ))}
        </ul>
        <button type="button" className="till-button" disabled={ids.length >= MAX_IDENTIFIERS} onClick={() => setSupplier({ ...supplier, identifiers: [...ids, { country: '', kind: '', value: '' }] })}>{t(`${S}add_identifier`)}</button>
      </fieldset>
      {!savable ? <p className="pay-view__note">{t(`${S}invalid`)}</p> : null}
    </TillDialog>
  );
}

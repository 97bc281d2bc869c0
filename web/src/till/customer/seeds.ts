// What the till's small new-customer form starts from: a scanned document's fields, or the typed
// search read as the one thing it plainly is (an e-mail address, a phone number, else a name).
import type { CustomerFieldsInput } from '../../generated/records';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const PHONE = /^\+?[\d\s()-]{7,}$/;

export function seedOf(query: string): CustomerFieldsInput {
  const text = query.trim();
  if (EMAIL.test(text)) return { kind: 'individual', displayName: '', email: text };
  if (PHONE.test(text) && text.replace(/\D/g, '').length >= 7) return { kind: 'individual', displayName: '', phone: text };
  return { kind: 'individual', displayName: text };
}

/** The fields the engine takes: blanks left out, texts trimmed. */
export function cleanedFields(form: { displayName: string; phone: string; email: string; idNumber: string; birthDate: string | null; kind: string; country: string | null }): CustomerFieldsInput {
  const fields: CustomerFieldsInput = { kind: form.kind, displayName: form.displayName.trim() };
  if (form.phone.trim()) fields.phone = form.phone.trim();
  if (form.email.trim()) fields.email = form.email.trim();
  if (form.idNumber.trim()) fields.idNumber = form.idNumber.trim();
  if (form.birthDate) fields.birthDate = form.birthDate;
  if (form.country) fields.country = form.country;
  return fields;
}

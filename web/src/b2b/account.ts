// The venue's account at the revenue service: connecting a service user (its internal number and
// the taxpayer it belongs to) and the one line staff read after a check. The password stays in
// the back end; each call carries a placeholder where it goes.
import { createGeorgianAdapter, serviceTime, type Account, type Placeholder } from '../tax-documents/adapter';
import { child, listOf, negativeStatus, retryable, serviceError, soapCall, textOf, ServiceFailure, type Http } from '../tax-documents/service';
import { translate } from '../i18n/i18n';

export type Connected = { unId: string; tin: string; note: string | null };

/** Asks the waybill service who the user is; the taxpayer number it issues documents as. */
export async function connectAccount(http: Http, su: string, placeholder: Placeholder, tryInvoices: (unId: string, tin: string) => Promise<void>): Promise<Connected> {
  const secret = placeholder();
  const checked = await soapCall(http, 'waybill', 'chek_service_user', [['su', su], ['sp', secret]], secret);
  const unId = textOf(child(checked.response, 'un_id'));
  if (textOf(child(checked.response, 'chek_service_userResult')) !== 'true' || !unId) throw serviceError(-1, 'the service user was not accepted');
  const again = placeholder();
  const tinAnswer = await soapCall(http, 'waybill', 'get_tin_from_un_id', [['su', su], ['sp', again], ['un_id', unId]], again);
  const code = negativeStatus(tinAnswer.result);
  if (code !== null) throw serviceError(code, null);
  const tin = textOf(listOf(tinAnswer.result)[0]);
  if (!tin) throw retryable('the service user has no taxpayer number');
  let note: string | null = null;
  await tryInvoices(unId, tin).catch((error: unknown) => {
    note = error instanceof Error ? error.message : String(error);
  });
  return { unId, tin, note };
}

/** The service user's name as the service knows it: "<user>:<company number>" unless it holds one. */
export function serviceUserName(entered: string, companyId: string | null): string | null {
  const name = entered.trim();
  if (name.includes(':')) return name;
  const company = (companyId ?? '').trim();
  return company === '' ? null : `${name}:${company}`;
}

export type CheckLine = { ok: boolean | null; line: string };

/** What staff read after a check, with whether the account may issue documents. */
export function checkLine(outcome: Connected | ServiceFailure | Error, companyId: string | null, time: string, justSaved: boolean): CheckLine {
  if (!(outcome instanceof Error)) {
    const company = (companyId ?? '').trim();
    if (company !== '' && outcome.tin !== company) {
      const values = { tin: outcome.tin, company, time };
      return { ok: false, line: translate(justSaved ? 'corvanto.b2b.account.other_taxpayer_saved' : 'corvanto.b2b.account.other_taxpayer_refused', values) };
    }
    const invoices = outcome.note === null ? translate('corvanto.b2b.account.invoices_ok') : translate('corvanto.b2b.account.invoices_refused', { note: outcome.note });
    return { ok: true, line: translate('corvanto.b2b.account.accepted', { tin: outcome.tin, invoices, time }) };
  }
  if (outcome instanceof ServiceFailure && outcome.classification === 'retryable')
    return {
      ok: null,
      line: translate('corvanto.b2b.account.unreachable', { message: outcome.message, time }),
    };
  return { ok: false, line: translate('corvanto.b2b.account.refused', { message: outcome.message, time }) };
}

export type Checked = { result: CheckLine; account: Account | null };

/**
 * Checks a saved service user: connects it, tries the invoice module, and says what is kept. A
 * user of another taxpayer than the company is dropped right after saving and kept without its
 * number and taxpayer later, so nothing is sent in that name; a failed check keeps the account as
 * it was saved.
 */
export async function checkAccount(http: Http, su: string, placeholder: Placeholder, companyId: string | null, time: string, justSaved: boolean): Promise<Checked> {
  const unchecked: Account = { su, unId: '', tin: '' };
  let outcome: Connected | Error;
  try {
    outcome = await connectAccount(http, su, placeholder, async (unId, tin) => {
      const connected = createGeorgianAdapter(http, { su, unId, tin }, placeholder);
      await connected.listInvoices(`${serviceTime(new Date()).slice(0, 10)}T00:00:00`);
    });
  } catch (error) {
    outcome = error instanceof Error ? error : new Error(String(error));
  }
  const result = checkLine(outcome, companyId, time, justSaved);
  if (outcome instanceof Error) return { result, account: unchecked };
  if (result.ok === false) return { result, account: justSaved ? null : unchecked };
  return { result, account: { su, unId: outcome.unId, tin: outcome.tin } };
}

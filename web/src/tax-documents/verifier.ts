// Whether a VAT-exempt order's buyer stands in the revenue service's public records: the bases
// offered per country, the check for "GE", and the client of the service's tax-privileges
// registry it reads. Every request goes through the relay, so only the service's hosts are asked.
import { isObject } from '../platform/guards';
import { serviceEndpoints, type Http, type HttpAnswer } from './service';

export type Basis = { id: string; verifiable: boolean; needsBuyerNumber: boolean };

const BASES: Record<string, Basis[]> = {
  GE: [
    { id: 'ge-172-5', verifiable: true, needsBuyerNumber: true },
    { id: 'ge-172-3', verifiable: true, needsBuyerNumber: true },
    { id: 'ge-other', verifiable: false, needsBuyerNumber: false },
  ],
};

export const basesFor = (country: string | null): Basis[] =>
  BASES[(country ?? '').trim().toUpperCase()] ?? [{ id: 'other', verifiable: false, needsBuyerNumber: false }];

export type ExemptionCandidate = { reference: string; title: string; subtitle?: string; validTo?: string; detail: string };

export type VerificationResult =
  | { ok: true; source: string; candidates: ExemptionCandidate[] }
  | { ok: false; reason: 'not_configured' | 'bad_input' | 'unreachable'; message: string };

export type PrivilegeRecord = {
  agreementName?: string;
  projectName?: string;
  implementerName?: string;
  tin?: string;
  startDate?: string;
  endDate?: string;
  vat: boolean;
  excise: boolean;
  importTax: boolean;
  status?: string;
  statusText?: string;
  statusTextEn?: string;
  remark?: string;
};

export type OrgLookup = (tin: string) => Promise<{ ok: true; isDiplomat: boolean; name: string } | { ok: false; message: string }>;

const hostOf = (url: string): string => new URL(url).host;

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];

// "7-Mar-2026" becomes "2026-03-07"; any other form stays as it is.
export function registryDate(text: string): string {
  const m = /^(\d{1,2})-([A-Za-z]{3})-(\d{4})$/.exec(text);
  const month = m ? MONTHS.indexOf(m[2]!.toLowerCase()) : -1;
  if (!m || month < 0) return text;
  return `${m[3]}-${String(month + 1).padStart(2, '0')}-${m[1]!.padStart(2, '0')}`;
}

const STATUSES: Record<string, [string, string]> = {
  'მოქმედია': ['active', 'Active'],
  'დასრულდა': ['finished', 'Finished'],
  'გაუქმებულია (შეცდომით შეტანილი)': ['cancelled', 'Cancelled (entered in error)'],
};

export function privilegeRecord(row: Record<string, string>): PrivilegeRecord {
  const text = (column: string): string | undefined => {
    const value = (row[column] ?? '').trim();
    return value === '' ? undefined : value;
  };
  const record: PrivilegeRecord = { vat: text('VAT') === 'კი', excise: text('EXCISE') === 'კი', importTax: text('IMPORT_TAX') === 'კი' };
  const set = (key: 'agreementName' | 'projectName' | 'implementerName' | 'tin' | 'remark', column: string) => {
    const value = text(column);
    if (value !== undefined) record[key] = value;
  };
  set('agreementName', 'AGREEMENT_NAME');
  set('projectName', 'PROJECT_NAME');
  set('implementerName', 'REALISATOR_NAME');
  set('tin', 'REALISATOR_SN');
  const start = row.START_DATE;
  const end = row.END_DATE;
  if (start) record.startDate = registryDate(start.trim());
  if (end) record.endDate = registryDate(end.trim());
  const status = text('STATUS');
  if (status !== undefined) {
    const known = STATUSES[status];
    record.status = known ? known[0] : status;
    record.statusText = status;
    if (known) record.statusTextEn = known[1];
  }
  set('remark', 'REMARK');
  return record;
}

export class RegistryFailure extends Error {
  constructor(
    readonly stage: 'handshake' | 'grid',
    readonly reason: 'http' | 'no-token' | 'transport' | 'not-json' | 'bad-shape' | 'incomplete',
  ) {
    super(`${stage}: ${reason}`);
  }
}

type Filter = { field: string; value: string; func: 0 | 1 };

/** The registry's page and grid, over one session that is made again once when it went stale. */
export class TaxPrivilegesClient {
  private session: { token: string; cookie: string | null } | null = null;

  constructor(
    private readonly http: Http,
    private readonly userAgent: string,
  ) {}

  private async send(stage: 'handshake' | 'grid', request: Parameters<Http>[0]): Promise<HttpAnswer> {
    try {
      return await this.http(request);
    } catch {
      throw new RegistryFailure(stage, 'transport');
    }
  }

  private async handshake(): Promise<{ token: string; cookie: string | null }> {
    const answer = await this.send('handshake', {
      url: `${serviceEndpoints().registry}/taxprivileges`,
      method: 'GET',
      headers: [
        ['User-Agent', this.userAgent],
        ['Accept', 'text/html,application/xhtml+xml'],
      ],
      body: null,
    });
    if (answer.status < 200 || answer.status > 299) throw new RegistryFailure('handshake', 'http');
    const input = /<input\b[^>]*name="__RequestVerificationToken"[^>]*>/i.exec(answer.body)?.[0] ?? /<input\b[^>]*value="[^"]*"[^>]*name="__RequestVerificationToken"[^>]*>/i.exec(answer.body)?.[0];
    const token = input ? /value="([^"]*)"/i.exec(input)?.[1] : undefined;
    if (token === undefined) throw new RegistryFailure('handshake', 'no-token');
    // The relay answers no headers; the session's cookies ride on the page's own token alone.
    return { token, cookie: null };
  }

  private form(filters: Filter[], start: number, size: number, token: string): string {
    const fields: [string, string][] = [];
    filters.forEach((f, i) => {
      const at = `gridData[FilterExpression][${i}]`;
      fields.push([`${at}[FieldName]`, f.field], [`${at}[DataType]`, '0'], [`${at}[FilterValueStr]`, f.value], [`${at}[Func]`, String(f.func)]);
    });
    fields.push(
      ['gridData[StartRowIndex]', String(start)],
      ['gridData[MaximumRows]', String(size)],
      ['gridData[DataPart]', '0'],
      ['gridData[DataExportType]', '0'],
      ['gridData[IgnorePeriod]', 'false'],
      ['__RequestVerificationToken', token],
    );
    return new URLSearchParams(fields).toString();
  }

  private async gridOnce(filters: Filter[], start: number, size: number, session: { token: string; cookie: string | null }) {
    const headers = [
      ['User-Agent', this.userAgent],
      ['Content-Type', 'application/x-www-form-urlencoded; charset=UTF-8'],
      ['X-Requested-With', 'XMLHttpRequest'],
      ['Accept', 'application/json, text/javascript, */*; q=0.01'],
    ];
    if (session.cookie) headers.push(['Cookie', session.cookie]);
    const answer = await this.send('grid', {
      url: `${serviceEndpoints().registry}/Zelt.Module/TaxPrivileges/TaxPrivilegesGrid`,
      method: 'POST',
      headers,
      body: this.form(filters, start, size, session.token),
    });
    if (answer.status < 200 || answer.status > 299) throw new RegistryFailure('grid', 'http');
    let parsed: unknown;
    try {
      parsed = JSON.parse(answer.body);
    } catch {
      throw new RegistryFailure('grid', 'not-json');
    }
    const data = isObject(parsed) ? parsed.Data : undefined;
    const fields = isObject(data) ? data.Fields : undefined;
    const rows = isObject(data) ? data.Rows : undefined;
    if (!Array.isArray(fields) || !Array.isArray(rows)) throw new RegistryFailure('grid', 'bad-shape');
    const names = fields.map((f) => String(f).trim());
    const records = rows.map((row) => {
      const values = Array.isArray(row) ? row : [];
      const out: Record<string, string> = {};
      names.forEach((name, i) => (out[name] = values[i] === null || values[i] === undefined ? '' : String(values[i])));
      return out;
    });
    const summary = isObject(data) ? data.Summary : undefined;
    const count = isObject(summary) && Number.isFinite(Number(summary._Count)) ? Number(summary._Count) : records.length;
    return { count, rows: records };
  }

  private async grid(filters: Filter[], start: number, size: number) {
    const reused = this.session !== null;
    this.session ??= await this.handshake();
    try {
      return await this.gridOnce(filters, start, size, this.session);
    } catch (error) {
      if (!reused || !(error instanceof RegistryFailure)) throw error;
      this.session = await this.handshake();
      return this.gridOnce(filters, start, size, this.session);
    }
  }

  async listByTin(tin: string, all: boolean, pageSize = 100, start = 0): Promise<{ count: number; rows: PrivilegeRecord[] }> {
    const size = Math.max(1, Math.floor(pageSize));
    const filters: Filter[] = [{ field: 'REALISATOR_SN', value: tin, func: 0 }];
    if (!all) {
      const page = await this.grid(filters, start, size);
      return { count: page.count, rows: page.rows.map(privilegeRecord) };
    }
    let page = await this.grid(filters, 0, size);
    if (page.rows.length < page.count) {
      page = await this.grid(filters, 0, page.count);
      if (page.rows.length < page.count) throw new RegistryFailure('grid', 'incomplete');
    }
    return { count: page.count, rows: page.rows.map(privilegeRecord) };
  }
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

function candidates(rows: PrivilegeRecord[], businessDate: string): ExemptionCandidate[] {
  if (!ISO_DATE.test(businessDate)) throw new Error(`activeVatPrivileges: expected YYYY-MM-DD, got ${JSON.stringify(businessDate)}`);
  const inForce = rows.filter(
    (r) => r.vat && r.status === 'active' && r.startDate && r.endDate && ISO_DATE.test(r.startDate) && ISO_DATE.test(r.endDate) && r.startDate <= businessDate && businessDate <= r.endDate,
  );
  const seen = new Set<string>();
  const kept = inForce.filter((r) => {
    const key = JSON.stringify([r.agreementName ?? null, r.projectName ?? null, r.startDate, r.endDate]);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  return kept.map((r) => {
    const title = r.projectName?.trim() || r.agreementName?.trim() || '—';
    const candidate: ExemptionCandidate = { reference: title, title, detail: JSON.stringify(r) };
    if (r.agreementName?.trim()) candidate.subtitle = r.agreementName.trim();
    if (r.endDate) candidate.validTo = r.endDate;
    return candidate;
  });
}

export type VerifyInput = { country: string; basis: string; buyerTin: string; businessDate: string };

/** The check; never throws. */
export async function verify(input: VerifyInput, http: Http, userAgent: string, lookup: OrgLookup | null): Promise<VerificationResult> {
  if (input.country.trim().toUpperCase() !== 'GE') return { ok: false, reason: 'not_configured', message: 'no verifier for this country' };
  const tin = input.buyerTin.replace(/\s/g, '');
  if (!/^(\d{9}|\d{11})$/.test(tin)) return { ok: false, reason: 'bad_input', message: 'an identification code is 9 digits, or 11 for a sole proprietor' };
  if (input.basis === 'ge-172-5') {
    try {
      const listed = await new TaxPrivilegesClient(http, userAgent).listByTin(tin, true);
      return { ok: true, source: `${hostOf(serviceEndpoints().registry)}/taxprivileges`, candidates: candidates(listed.rows, input.businessDate) };
    } catch (error) {
      const message = error instanceof RegistryFailure ? `the registry did not answer (${error.stage}: ${error.reason})` : error instanceof Error ? error.message : String(error);
      return { ok: false, reason: 'unreachable', message };
    }
  }
  if (input.basis === 'ge-172-3') {
    if (!lookup) return { ok: false, reason: 'not_configured', message: "needs the venue's Revenue Service account" };
    const found = await lookup(tin).catch((error: unknown) => ({ ok: false as const, message: error instanceof Error ? error.message : String(error) }));
    if (!found.ok) return { ok: false, reason: 'unreachable', message: found.message };
    const name = found.name.trim() || tin;
    return {
      ok: true,
      source: `${hostOf(serviceEndpoints().json)}/Org/GetOrgInfoByTin`,
      candidates: found.isDiplomat ? [{ reference: name, title: name, detail: JSON.stringify({ tin, name: found.name, isDiplomat: true }) }] : [],
    };
  }
  return { ok: false, reason: 'not_configured', message: 'this ground is checked by hand' };
}

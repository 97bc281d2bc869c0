// The customer settings the page, the dialog and the tab start from, as the engine reads them.
import { documentsOn } from '../tax-documents/drafts';
import { readSettings } from '../platform/client';
import type { CustomerGroup } from './groups';
import type { CustomerKind, IdCheckMode, IdRule, IdShape } from './rules';

export type CustomerSettings = {
  enabled: boolean;
  requireOnOrder: boolean;
  /** The second-script legal name is offered. */
  secondName: boolean;
  /** Whether the stored switch left it to the venue country. */
  secondNameByCountry: boolean;
  defaultKind: CustomerKind;
  idCheck: IdCheckMode;
  scanIds: boolean;
  idShape: IdShape;
  groups: CustomerGroup[];
  venueCountry: string | null;
  /** Loyalty is on: both modules switched on. */
  loyalty: boolean;
  /** Loyalty is kept with the back office: both sources "backoffice". */
  loyaltyShared: boolean;
  reservations: boolean;
  /** The revenue-service documents are on (the venue's country and currency are theirs). */
  revenueDocuments: boolean;
};

// Countries whose people's names are written in a script of their own beside the Latin one.
const TWO_SCRIPTS = new Set(['GE', 'AM', 'UA', 'RU', 'BY', 'BG', 'MK', 'RS', 'KZ', 'KG', 'MN', 'GR', 'CY', 'IL', 'AE', 'SA', 'EG', 'JO', 'LB', 'IR', 'CN', 'JP', 'KR', 'TH', 'TW', 'HK']);

export const countryWritesTwoScripts = (country: string | null): boolean => country !== null && TWO_SCRIPTS.has(country.toUpperCase());

const KEYS = [
  'customers.enabled', 'customers.requireOnOrder', 'customers.secondName', 'customers.defaultKind', 'customers.idCheck', 'customers.scanIds',
  'customers.idShape', 'customers.groups', 'customers.source', 'loyalty.enabled', 'loyalty.source', 'reservations.enabled', 'venue.country',
  'b2b.enabled', 'venue.currency',
] as const;

function idRule(rule: { by: string; country?: string | null; pattern?: string | null; hint?: string | null } | null | undefined): IdRule | undefined {
  if (!rule) return undefined;
  if (rule.by === 'none') return { by: 'none' };
  if (rule.by === 'country' && rule.country) return { by: 'country', country: rule.country };
  if (rule.by === 'custom' && rule.pattern) return rule.hint ? { by: 'custom', pattern: rule.pattern, hint: rule.hint } : { by: 'custom', pattern: rule.pattern };
  return undefined;
}

export async function readCustomerSettings(): Promise<CustomerSettings> {
  const read = await readSettings(KEYS);
  const country = typeof read['venue.country'] === 'string' && read['venue.country'].trim() !== '' ? read['venue.country'].trim().toUpperCase() : null;
  const stored = read['customers.secondName'];
  const shape = read['customers.idShape'];
  const idShape: IdShape = {};
  const individual = idRule(shape?.individual);
  const company = idRule(shape?.company);
  if (individual) idShape.individual = individual;
  if (company) idShape.company = company;
  const enabled = read['customers.enabled'] === true;
  return {
    enabled,
    requireOnOrder: read['customers.requireOnOrder'] === true,
    secondName: typeof stored === 'boolean' ? stored : countryWritesTwoScripts(country),
    secondNameByCountry: typeof stored !== 'boolean',
    defaultKind: read['customers.defaultKind'] === 'company' ? 'company' : 'individual',
    idCheck: read['customers.idCheck'] === 'off' || read['customers.idCheck'] === 'require' ? read['customers.idCheck'] : 'warn',
    scanIds: read['customers.scanIds'] !== false,
    idShape,
    groups: (read['customers.groups']?.groups ?? []).map((g) => ({ id: g.id, name: g.name ?? g.id })),
    venueCountry: country,
    loyalty: enabled && read['loyalty.enabled'] === true,
    loyaltyShared: read['loyalty.source'] === 'backoffice' && read['customers.source'] === 'backoffice',
    reservations: read['reservations.enabled'] === true,
    revenueDocuments: documentsOn({
      enabled: read['b2b.enabled'] === true ? 'true' : null,
      country,
      currency: typeof read['venue.currency'] === 'string' ? read['venue.currency'].trim().toUpperCase() : null,
    }),
  };
}

// The venue settings the till's guest pieces go by, as the engine reads them, followed like the
// frame's own: the customers module and its order rule, ID scanning, the groups and loyalty.
import type { NamedCustomerGroup, SettingsRead } from '../../generated/records';
import { readSettings } from '../../platform/client';
import { heldVenueSettings } from '../../platform/held-settings';

export type CustomerSettings = {
  enabled: boolean;
  requireOnOrder: boolean;
  scanIds: boolean;
  country: string | null;
  groups: NamedCustomerGroup[];
  loyaltyOn: boolean;
};

export const CUSTOMER_DEFAULTS: CustomerSettings = { enabled: false, requireOnOrder: false, scanIds: false, country: null, groups: [], loyaltyOn: false };

export function customerSettingsOf(read: SettingsRead): CustomerSettings {
  const enabled = read['customers.enabled'] === true;
  return {
    enabled,
    requireOnOrder: enabled && read['customers.requireOnOrder'] === true,
    // The engine reads scanning on unless it is switched off.
    scanIds: enabled && read['customers.scanIds'] !== false,
    country: read['venue.country']?.trim() || null,
    groups: read['customers.groups']?.groups ?? [],
    loyaltyOn: enabled && read['loyalty.enabled'] === true,
  };
}

const KEYS = ['customers.enabled', 'customers.requireOnOrder', 'customers.scanIds', 'venue.country', 'customers.groups', 'loyalty.enabled'] as const;

export async function readCustomerSettings(): Promise<CustomerSettings> {
  return customerSettingsOf(await readSettings(KEYS).catch((): SettingsRead => ({})));
}

// One read for the till's every piece: the payment that names the customer's earnings mounts them
// in its own frame.
const heldCustomerSettings = heldVenueSettings(readCustomerSettings, CUSTOMER_DEFAULTS);
export const useCustomerSettings = (): CustomerSettings => heldCustomerSettings()[0];

export const groupName = (groups: readonly NamedCustomerGroup[], id: string | null | undefined): string | null => {
  if (!id) return null;
  const group = groups.find((g) => g.id === id);
  return group ? group.name || group.id : null;
};

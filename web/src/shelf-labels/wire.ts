// The cloud label service's wire forms, as its cloud takes and gives them: the stored type id,
// the API paths and the codes the driver writes. Nothing else in the front end spells them.

export const CLOUD_TYPE = 'zkong-cloud';

export const PATHS = {
  publicKey: '/zk/user/getErpPublicKey',
  login: '/zk/user/login',
  models: '/zk/pricetagModel/getAll',
  storeLabels: '/zk/erp/esl/adminBusinessInfoList',
  labelByCode: '/zk/bind/geyPriceTagByPriceTagBarCode',
  upload: '/zk/item/uploadPicItem',
  bind: '/zk/bind/bindItemPriceTag/1',
  unbind: '/zk/bind/batchUnbind',
  pushLog: '/zk/erp/log/listLog',
  stores: '/zk/store/storeList',
  baseStations: '/zk/erp/ap/list',
  led: '/zk/led/executeLedByBarCodes',
} as const;

// The cloud's codes for a label it knows in another store, and one it does not know.
export const OTHER_STORE_CODE = 13023;
export const UNKNOWN_LABEL_CODE = 13040;

export const LABELS_PAGE_SIZE = 200;
export const LABELS_MOST_PAGES = 100;
export const LOG_PAGE_SIZE = 500;
export const LOG_MOST_PAGES = 20;
export const CLOUD_LIMIT_MS = 30000;
export const BINDING_TRUSTED_MS = 1200000;

/** The cloud holds one item per label: "L" and the label code. */
export const itemCodeOf = (labelCode: string) => `L${labelCode}`;
export const PUSH_ID_PREFIX = 'bp-';
export const BOUNDARY_PREFIX = '----corvanto';

/** Colour modes and their inks; a model of any other mode is not offered. */
export const INKS_OF_MODE: Readonly<Record<number, readonly string[]>> = {
  0: ['black', 'white'],
  1: ['black', 'white', 'red'],
  2: ['black', 'white', 'yellow'],
  5: ['black', 'white', 'red', 'yellow'],
};

// The members of a push log entry the driver reads (its feedback time, the label, the status and
// the items' titles, the first of which carries the push id).
export const LOG_FIELDS = { feedback: 'feedBackTime', label: 'priceTagCode', status: 'status', titles: 'itemTitles' } as const;

export type PushState = 'delivered' | 'offline' | 'timedOut' | 'refused';

/** A push log status as the outcome it names. */
export function outcomeOfStatus(status: number): PushState {
  if (status === 2 || status === 14) return 'delivered';
  if (status === 5 || status === 9 || status === 10) return 'offline';
  if (status === 3) return 'timedOut';
  return 'refused';
}

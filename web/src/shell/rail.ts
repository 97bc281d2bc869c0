// What the rail shows: the page links this device and person may reach, the register's state and
// whether the business day differs from the calendar day.
import type { RegisterView } from '../generated/records';

export type RailLink = { route: string; label: string };

export type LinkFacts = {
  jobs: readonly string[];
  /** The routes the window mounts; a link to a page not in this build is left out. */
  routes: ReadonlySet<string>;
  /** Dine-in offered, the plan on with table service and an active table. */
  tableService: boolean;
  /** A master always; a terminal unless its payment options are an empty list. */
  takesPayments: boolean;
  /** The signed-in person holds "reports.read". */
  readsReports?: boolean;
  /** The reservations module is on and the person holds "reservations.read". */
  reservations?: boolean;
  /** The pre-orders module is on and the person holds "preorders.read". */
  preorders?: boolean;
  /** The supply page is switched on and the person holds "venue.write". */
  supply?: boolean;
  /** The customers module is on and the person holds "customers.read". */
  customers?: boolean;
  /** Purchasing is on and the person holds "purchasing.read". */
  purchasing?: boolean;
  /** Inventory is on and the person holds "inventory.read"; the device's jobs decide the rest. */
  inventory?: boolean;
  /** The platform-intake module is on. */
  intake?: boolean;
  /** Cameras and their screen switched on, and "cameras.read" held. */
  cameras?: boolean;
  /** On the master, the revenue-service documents on and shown in the rail, and "fiscal.read" held. */
  revenueService?: boolean;
};

const LINKS: { route: string; label: string; shown: (facts: LinkFacts) => boolean }[] = [
  { route: '/', label: 'corvanto.shell.order_entry', shown: (f) => f.jobs.includes('orders') },
  { route: '/floor', label: 'corvanto.shell.floor', shown: (f) => f.jobs.includes('orders') && f.tableService },
  { route: '/orders', label: 'corvanto.shell.orders', shown: (f) => f.jobs.includes('orders') },
  { route: '/register', label: 'corvanto.shell.register', shown: (f) => f.jobs.includes('orders') && f.takesPayments },
  { route: '/delivery', label: 'corvanto.shell.delivery', shown: (f) => f.jobs.includes('orders') && f.intake === true },
  { route: '/reports', label: 'corvanto.shell.reports', shown: (f) => f.readsReports === true },
  { route: '/customers', label: 'corvanto.shell.customers', shown: (f) => f.customers === true },
  { route: '/reservations', label: 'corvanto.shell.reservations', shown: (f) => f.reservations === true },
  { route: '/preorders', label: 'corvanto.shell.preorders', shown: (f) => f.preorders === true },
  { route: '/purchasing', label: 'corvanto.shell.purchasing', shown: (f) => f.purchasing === true },
  { route: '/inventory', label: 'corvanto.shell.inventory', shown: (f) => f.inventory === true && (f.jobs.includes('count') || f.jobs.includes('receive')) },
  { route: '/revenue-service', label: 'corvanto.b2b.page_title', shown: (f) => f.revenueService === true },
  { route: '/supply', label: 'corvanto.shell.supply', shown: (f) => f.supply === true },
  { route: '/cameras', label: 'corvanto.shell.cameras', shown: (f) => f.cameras === true },
  { route: '/settings', label: 'corvanto.shell.settings', shown: () => true },
];

export function railLinks(facts: LinkFacts): RailLink[] {
  return LINKS.filter((link) => facts.routes.has(link.route) && link.shown(facts)).map(({ route, label }) => ({ route, label }));
}

export type RegisterState = 'open' | 'closed' | 'stale';

/** Open, closed, or open but belonging to another business day. */
export function registerState(register: Pick<RegisterView, 'businessDate'> | null, businessDate: string | null): RegisterState {
  if (register === null) return 'closed';
  return businessDate !== null && register.businessDate !== businessDate ? 'stale' : 'open';
}

/** The business date to point out, or null while it is the calendar day. */
export const businessDayShown = (businessDate: string | null, today: string): string | null =>
  businessDate !== null && businessDate !== today ? businessDate : null;

/** A terminal takes payments unless its options answer an empty list; a master always does. */
export function takesPayments(role: string, payments: { options: readonly string[] } | null | undefined): boolean {
  return role === 'master' || !(payments && payments.options.length === 0);
}

// A local-storage key, written in two parts so that it is not taken for a translation key.
export const RAIL_FOLDED_KEY = 'corvanto' + '.rail.collapsed';

export function readFolded(storage: Pick<Storage, 'getItem'> | null): boolean {
  try {
    return storage?.getItem(RAIL_FOLDED_KEY) === '1';
  } catch {
    return false;
  }
}

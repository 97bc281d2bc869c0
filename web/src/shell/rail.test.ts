import { describe, expect, it } from 'vitest';

import { businessDayShown, railLinks, readFolded, registerState, takesPayments, type LinkFacts } from './rail';

const ALL = new Set(['/', '/floor', '/orders', '/register', '/settings']);
const base: LinkFacts = { jobs: ['orders'], routes: ALL, tableService: true, takesPayments: true };

describe('rail links', () => {
  it.each<[string, Partial<LinkFacts>, string[]]>([
    ['every page', {}, ['/', '/floor', '/orders', '/register', '/settings']],
    ['no table service', { tableService: false }, ['/', '/orders', '/register', '/settings']],
    ['no payments here', { takesPayments: false }, ['/', '/floor', '/orders', '/settings']],
    ['a stock-only device, Settings still', { jobs: ['count'] }, ['/settings']],
    ['pages not in this build', { routes: new Set(['/', '/floor']) }, ['/', '/floor']],
    ['reports for a person who reads them', { routes: new Set([...ALL, '/reports']), readsReports: true }, ['/', '/floor', '/orders', '/register', '/reports', '/settings']],
    ['the book while its module is on and the person reads it', { routes: new Set([...ALL, '/reservations']), reservations: true }, ['/', '/floor', '/orders', '/register', '/reservations', '/settings']],
    ['pre-orders while the module is on and the person reads them', { routes: new Set([...ALL, '/preorders']), preorders: true }, ['/', '/floor', '/orders', '/register', '/preorders', '/settings']],
    ['supply while it is on and the person may change the venue', { routes: new Set([...ALL, '/supply']), supply: true }, ['/', '/floor', '/orders', '/register', '/supply', '/settings']],
    ['purchasing in rail order while it is on and the person reads it', { jobs: ['count'], routes: new Set([...ALL, '/purchasing', '/inventory']), purchasing: true, inventory: true }, ['/purchasing', '/inventory', '/settings']],
    ['no purchasing while it is off or not the person\'s', { routes: new Set([...ALL, '/purchasing']), purchasing: false }, ['/', '/floor', '/orders', '/register', '/settings']],
    ['the shelf to a counting device while inventory is on and the person reads it', { jobs: ['count'], routes: new Set([...ALL, '/inventory']), inventory: true }, ['/inventory', '/settings']],
    ['the shelf to a till that also receives', { jobs: ['orders', 'receive'], routes: new Set([...ALL, '/inventory']), inventory: true }, ['/', '/floor', '/orders', '/register', '/inventory', '/settings']],
    ['no shelf to a device without stock jobs', { jobs: ['orders', 'price'], routes: new Set([...ALL, '/inventory']), inventory: true }, ['/', '/floor', '/orders', '/register', '/settings']],
    ['no shelf while inventory is off or not the person\'s', { jobs: ['count'], routes: new Set([...ALL, '/inventory']), inventory: false }, ['/settings']],
    ['customers while the module is on and the person reads them', { routes: new Set([...ALL, '/customers']), customers: true }, ['/', '/floor', '/orders', '/register', '/customers', '/settings']],
    ['no customers otherwise', { routes: new Set([...ALL, '/customers']), customers: false }, ['/', '/floor', '/orders', '/register', '/settings']],
    ['no book otherwise', { routes: new Set([...ALL, '/reservations']), reservations: false }, ['/', '/floor', '/orders', '/register', '/settings']],
    ['online orders while intake is on, to a till', { routes: new Set([...ALL, '/delivery']), intake: true }, ['/', '/floor', '/orders', '/register', '/delivery', '/settings']],
    ['no online orders while intake is off, or to a stock-only device', { jobs: ['count'], routes: new Set([...ALL, '/delivery']), intake: true }, ['/settings']],
    ['no reports without reading them', { routes: new Set([...ALL, '/reports']), readsReports: false }, ['/', '/floor', '/orders', '/register', '/settings']],
  ])('shows %s', (_, facts, routes) => {
    expect(railLinks({ ...base, ...facts }).map((link) => link.route)).toEqual(routes);
  });

  it.each([
    ['master', undefined, true],
    ['master', { options: [] }, true],
    ['terminal', null, true],
    ['terminal', { options: ['card'] }, true],
    ['terminal', { options: [] }, false],
  ])('lets a %s with %j take payments: %s', (role, payments, expected) => expect(takesPayments(role, payments)).toBe(expected));
});

describe('rail state', () => {
  it.each([
    [null, '2026-12-18', 'closed'],
    [{ businessDate: '2026-12-18' }, '2026-12-18', 'open'],
    [{ businessDate: '2026-12-17' }, '2026-12-18', 'stale'],
    // The business date not read yet: an open register is open.
    [{ businessDate: '2026-12-17' }, null, 'open'],
  ])('reads register %j on %s as %s', (register, day, expected) => expect(registerState(register, day)).toBe(expected));

  it.each([
    // 00:30 on the 19th with the day rolling over at 4: the engine still files under the 18th.
    ['2026-12-18', '2026-12-19', '2026-12-18'],
    ['2026-12-19', '2026-12-19', null],
    [null, '2026-12-19', null],
  ])('points out business day %s on calendar day %s', (business, today, shown) => expect(businessDayShown(business, today)).toBe(shown));

  it.each([
    ['1', true],
    ['0', false],
    [null, false],
  ])('reads folded %s as %s', (stored, folded) => expect(readFolded({ getItem: () => stored })).toBe(folded));

  it('reads an unreadable storage as unfolded', () => {
    expect(readFolded({ getItem: () => { throw new Error('denied'); } })).toBe(false);
    expect(readFolded(null)).toBe(false);
  });
});

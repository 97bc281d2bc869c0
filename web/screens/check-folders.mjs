// Fails the build when one screen's folder imports another's, shared code imports a screen or a
// feature, or anything but a frame reaches past a feature's entry.
// A screen is a page or window of its own; what two screens both need lives in a shared folder,
// so that a screen can be changed, or taken out, without reading every other screen. A feature
// owns its pages and its settings tab, and shows the rest of the window one file, its index
// (the tab the settings mount, and what a screen borrows from it).
// Usage: node screens/check-folders.mjs [SRC] [--expect]
// With --expect, SRC is a fixture whose refused imports each end in "// refused": the check passes
// when exactly those lines are refused.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

// The top-level folders under src, each in one list. A folder in none is refused, so a new folder
// is placed here when it is made.
export const FOLDERS = {
  // Pages and windows: each imports its own folder, the shared ones and the features' indexes.
  screens: [
    'till', // order entry and payment
    'register', // the cash register's session
    'first-run', // setting a venue up
    'settings', // the settings pages
    'reports', // the back office's reports
    'setup', // joining a device to an existing venue
  ],
  // Imported by anyone; they import shared folders only.
  shared: [
    'assets',
    'documents', // receipts, bills and reports as text and PDF, what they take of the venue, the loyalty rows and the return's arithmetic they print
    'format', // money, dates, ages and labels as shown
    'generated', // the engine's contract, written from the C++ records and the command table
    'i18n',
    'lan', // the link to the master
    'notify', // notices and alerts
    'offline', // the orders a device holds while the master is away
    'order', // one order's dialogs and rules that more than one screen shows
    'platform', // the typed client (commands, events, settings, the back office's) and the device's stores
    'printing', // the print service, the printer choice and the print jobs of the screens
    'skin', // the look: tokens, fonts, the venue's theme
    'staff', // signing in, the signed-in person, the lock, roles by name, a second person's PIN approval and a screen's commands sent as that person
    'tables', // the floor plan read, drawn and picked from
    'venue', // the venue's own rules the set-up and the settings both apply (opening hours, its language, whether it pays VAT)
    'ui', // components without a screen: dialogs, keypads, toasts, the two-press button, the long scrolling table and the stock pages' look
    'connection', // why a device is or is not connected to its master, and what to do about it; joining one: the master's address, the pairing link, the code watch and the fingerprint both ends show
    'join-prompt', // the master's prompt when a device asks to join
    'scanner', // the barcode scanner: capture, what a scan is, scan settings, the catalog queue and parcel codes
    'mail', // the venue's e-mails: composing a message, the outbox's drain and the mail services' transports
    'id-documents', // identity documents and numbers: the machine-readable zone, national rules, VAT shapes
    'guest-screens', // what the guest-facing screens draw, which the displays and their settings tab's previews share
    'update', // the program's own updates: their store, the main window's watcher, the status card, panel and settings
    'intake', // the order bridge's client, the intake service and its board, which the kitchen, the orders and the shell read
    'tax-documents', // tax invoices and waybills: drafts from orders, the revenue service's client, the outbox's sender and the invoice sheet
    'listings', // the platform listings' rules and busy mode, which the Online orders page and the settings share, and the intake's host that runs them
  ],
  // Features: each owns its pages and its settings tab, imports its own folder, the shared ones and
  // other features' indexes, and is reached (but from a frame or a test) only through its index.
  features: [
    'agent', // the assistants tab: the local door, its connection codes and the assistants connected
    'backoffice', // the venue's back office: its settings tab, the pull and close runs, the feeds and their health (its typed client is platform's)
    'b2b', // the revenue service: its settings tab, its page (the ledger and the account's documents) and one order's documents
    'cameras', // the venue's cameras: their page, the wall the displays show, the floor's layer and the settings tab
    'customers', // the customers page, its dialogs and the customers settings tab
    'delivery', // the Online orders page and the settings tabs of the platforms' connections and the couriers
    'devices', // the venue's devices: the devices tab, pairing and its dialogs, and their rules
    'displays', // the guest-facing order display, the pickup board, their windows and settings tab
    'email', // the e-mail settings tab: the transport, the sender, the test and the outbox
    'fiscal', // the fiscal register: its driver, port, protocol and plug, the service the frame runs and the settings tab
    'floor', // the floor plan's page and the settings tab where it is drawn
    'kitchen', // the kitchen display, and the stations tab that routes each item to a station
    'inventory', // the shelf and a unit's pages, the stock and costing settings tabs, and the quantities and stock reads purchasing borrows
    'kiosk', // the kiosk screen, its ordering panel, staff door, preview and settings tab; the till's pause button
    'loyalty', // loyalty: the settings tab, the customer's loyalty panel and the points' expiry sweep
    'orders', // the orders list, one order's detail and the orders settings tab
    'preorders', // the pre-orders' page and settings tab, and the day-part prices the till, kiosk, handheld and labels read
    'printers', // the printing tabs: the printers with the cash drawer, and the documents' templates
    'purchasing', // the buyer's page: suppliers, purchase orders, deliveries against them, their document and the tab
    'reservations', // the reservation book: its page, its settings tab and the bookings the floor shows
    'scale', // the venue's scale settings and how a HID device is named
    'scanning', // the scanning settings tab and its test bench
    'shelf-labels', // the electronic shelf labels: the cloud label service's driver, the label service the main window runs, and the settings tab
    'supply', // the supply page and the settings it and its tab read
    'timeclock', // the time clock: the shifts and time-clock tabs, the hours' export for payroll and the tips split by minutes worked
  ],
  // The frames that mount the screens: they may import any folder, and nothing imports them.
  frames: [
    'root', // the window's router
    'shell', // the signed-in frame: the rail and the services beside every page
    'handheld', // the handheld layout: job cards, tables and order taking over the till's order state, and the desk pages
    'testing', // test support, which mounts screens as the frames do; any test may import it
  ],
};

const kindOf = new Map(Object.entries(FOLDERS).flatMap(([kind, names]) => names.map((name) => [name, kind])));

export function sources(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(tsx?|mts|mjs)$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

export function specifiers(file) {
  const text = readFileSync(file, 'utf8');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push({ spec: node.moduleSpecifier.text, line: source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1 });
    } else if (ts.isCallExpression(node) && node.arguments.length > 0 && ts.isStringLiteral(node.arguments[0])) {
      // import('…') and a test's vi.mock('…') reach a module as an import does.
      const callee = node.expression.getText(source);
      if (node.expression.kind === ts.SyntaxKind.ImportKeyword || callee === 'vi.mock' || callee === 'vi.importActual') {
        found.push({ spec: node.arguments[0].text, line: source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1 });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

// A feature's entry: its index, named with or without the extension.
const isEntry = (root, feature, target) => /^index(\.tsx?)?$/.test(relative(join(root, feature), target));

/** The refusals for the tree under `root`: each names its file and line (0 for a folder). */
export function checkFolders(root) {
  const top = (path) => {
    const parts = relative(root, path).split(sep);
    return parts.length > 1 ? parts[0] : null; // a file directly in src is the window's base
  };
  const refusals = [];
  const unknown = new Set();
  for (const file of sources(root)) {
    const from = top(file);
    if (from !== null && !kindOf.has(from)) unknown.add(from);
    const fromKind = from === null ? 'frames' : kindOf.get(from);
    if (fromKind === 'frames' || fromKind === undefined) continue;
    for (const { spec, line } of specifiers(file)) {
      if (!spec.startsWith('.')) continue;
      let target = resolve(dirname(file), spec);
      if (relative(root, target).startsWith('..')) continue;
      if (existsSync(target) && statSync(target).isDirectory()) target = join(target, 'index');
      const to = top(target);
      if (to === null || to === from) continue;
      const toKind = kindOf.get(to);
      const test = /\.test\.tsx?$/.test(file);
      if (toKind === 'shared' || (to === 'testing' && test)) continue;
      // A test may reach into the feature whose page or tab it mounts.
      if (toKind === 'features' && (test || (fromKind !== 'shared' && isEntry(root, to, target)))) continue;
      const why =
        toKind === 'screens'
          ? fromKind === 'screens' ? "another screen's folder" : fromKind === 'features' ? 'a screen from a feature' : 'a screen from shared code'
          : toKind === 'features'
            ? fromKind === 'shared' ? 'a feature from shared code' : "a feature's insides (import its index)"
            : toKind === 'frames' ? 'a frame, which only mounts' : 'a folder not placed in check-folders';
      refusals.push({ file, line, text: `${relative(root, file)}:${line} imports ${relative(root, target)}: ${why}` });
    }
  }
  for (const name of unknown) refusals.push({ file: join(root, name), line: 0, text: `${name}/ is not placed among the screens, shared folders, features or frames in check-folders` });
  return refusals;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const root = resolve(args.find((arg) => !arg.startsWith('--')) ?? 'src');
  const refusals = checkFolders(root);
  if (args.includes('--expect')) {
    const marked = new Set(sources(root).flatMap((file) => readFileSync(file, 'utf8').split('\n').flatMap((text, i) => (/\/\/ refused\b/.test(text) ? [`${file}:${i + 1}`] : []))));
    const refused = new Set(refusals.map((r) => `${r.file}:${r.line}`));
    const missed = [...marked].filter((line) => !refused.has(line));
    const extra = refusals.filter((r) => !marked.has(`${r.file}:${r.line}`));
    if (missed.length || extra.length || marked.size === 0) {
      console.error(`check-folders --expect: accepted ${missed.join(', ') || 'nothing marked'}; refused unmarked:\n${extra.map((r) => r.text).join('\n')}`);
      process.exit(1);
    }
  } else if (refusals.length) {
    console.error(`check-folders: ${refusals.length} import(s) across screen folders:\n${refusals.map((r) => r.text).join('\n')}`);
    process.exit(1);
  }
}

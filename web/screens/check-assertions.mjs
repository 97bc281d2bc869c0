// Fails the build on page code that declares a value's shape instead of letting the engine's
// contract type it:
// - a type assertion ("x as T" or "<T>x") outside tests and generated code: a value of the wrong
//   shape must be read and checked, not declared to be right ("as const" asserts nothing and is
//   allowed);
// and, outside platform/ (the typed client, the one place the shell's untyped values enter):
// - a loose record (Record<string, unknown>, unknown, any) handed to a submit: a command's payload
//   is typed by its kind;
// - a member read from an untyped payload (`x.payload` of unknown type, or member(x, 'payload')): an
//   event's payload is read after testing its type, which narrows it to its record;
// - the raw stored-event stream (listen('corvanto://event')) or the raw command call
//   (commands.submitCommand): pages use onEvent/onAnyEvent and submit from platform/client;
// - the stored text of any setting read by hand (readSettingText, readSettingJson and their
//   OrNull/OrRefused forms, or the bridge's own getVenueConfig and getVenueConfigs): pages ask
//   readSettings, which answers as the engine reads, or storedSettings for whether a value is
//   stored at all (inside platform/ too, but for the settings client and the doors of the
//   settings the contract does not type yet, which read no typed key by hand);
// - a raw write of any setting: a call of writeSettings, writeSettingsRaw or the bridge's own
//   setVenueConfig, and a [key, text] entry naming a setting whose type the contract gives (a key
//   of Settings or SettingScalars) where a settings entry is expected (inside platform/ too, but
//   for the settings client). Pages write with writeSetting or writeSettingEntries.
// - an English sentence written in screen code ("Something went wrong here." as a string, a
//   template or JSX text): every text a screen shows comes from the translation tables; log lines
//   and names are not sentences shown, and the few that stay are on ENGLISH_KEPT with a reason;
// and, in the style sheets:
// - a physical left or right (margin-left, padding-right, border-left, left:, right:, text-align:
//   left, float: right …): a right-to-left language turns the layout only where sides are logical
//   (margin-inline-start, inset-inline-end, text-align: start). A side that must stay physical (a
//   printed page, geometry, a centring) says why on its line in a comment "/* physical: … */".
// Usage: node screens/check-assertions.mjs [SRC] [--expect]
// With --expect, SRC is a fixture whose refused lines each end in "// refused" (in a style sheet
// "/* refused */"): the check passes when exactly those lines are refused.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const expect = args.includes('--expect');
const root = resolve(args.find((arg) => !arg.startsWith('--')) ?? 'src');

function sources(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'generated' || name === 'testing' ? [] : sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

const files = sources(root);
function styleSheets(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? styleSheets(path) : name.endsWith('.css') ? [path] : [];
  });
}
const sheets = styleSheets(root);
const config = ts.readConfigFile(join(here, '..', 'tsconfig.json'), ts.sys.readFile);
const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, join(here, '..'));
const program = ts.createProgram(files, { ...options, noEmit: true });
const checker = program.getTypeChecker();

const untyped = (type) => (type.flags & (ts.TypeFlags.Any | ts.TypeFlags.Unknown)) !== 0;
// Record<string, unknown> and its like: members of any name, each of no known type.
const loose = (type) =>
  untyped(type) || checker.getIndexInfosOfType(type).some((info) => (info.keyType.flags & ts.TypeFlags.String) !== 0 && untyped(info.type));
const calleeName = (call) =>
  ts.isIdentifier(call.expression) ? call.expression.text : ts.isPropertyAccessExpression(call.expression) ? call.expression.name.text : '';
const literal = (node, text) => node !== undefined && ts.isStringLiteralLike(node) && node.text === text;

// The settings the contract types, from the generated contract.
const records = readFileSync(join(here, '..', 'src', 'generated', 'records.ts'), 'utf8');
const keysOf = (name) => [...(new RegExp(`^export type ${name} = \\{\\n([\\s\\S]*?)^\\};`, 'm').exec(records)?.[1] ?? '').matchAll(/^ {2}"([^"]+)":/gm)].map((m) => m[1]);
const typedSettings = new Set([...keysOf('Settings'), ...keysOf('SettingScalars')]);
const handReaders = new Set(['readSettingText', 'readSettingJson', 'readSettingTextOrNull', 'readSettingJsonOrNull', 'readSettingOrRefused']);
const rawWriters = new Set(['writeSettings', 'writeSettingsRaw', 'setVenueConfig', 'setVenueConfigAs']);
const bridgeReaders = new Set(['getVenueConfig', 'getVenueConfigs']);
// Every setting has its row, so inside platform/ too a setting is read only through readSettings
// and written only in its type: the settings client (settings.ts) alone asks the bridge for a
// stored text, for what the back end answers only as set or not and never for a typed key, and
// alone turns a typed value into the text the bridge writes.
const SETTINGS_CLIENT = 'settings.ts';
// The keys a hand read names as literals: its first argument, or the texts of a {key} or {keys}
// the bridge's own reads take.
const handReadKeys = (call) => {
  const [first] = call.arguments;
  if (first === undefined) return [];
  if (ts.isStringLiteralLike(first)) return [first.text];
  if (ts.isArrayLiteralExpression(first)) return first.elements.filter(ts.isStringLiteralLike).map((e) => e.text);
  if (!ts.isObjectLiteralExpression(first)) return [];
  return first.properties.flatMap((p) => (ts.isPropertyAssignment(p) ? (ts.isStringLiteralLike(p.initializer) ? [p.initializer.text] : ts.isArrayLiteralExpression(p.initializer) ? p.initializer.elements.filter(ts.isStringLiteralLike).map((e) => e.text) : []) : []));
};
// A [key, text] pair where the code expects one: how a raw settings entry is written.
const rawEntry = (node) => {
  if (!ts.isArrayLiteralExpression(node) || node.elements.length !== 2 || !ts.isStringLiteralLike(node.elements[0])) return null;
  if (!typedSettings.has(node.elements[0].text)) return null;
  const context = checker.getContextualType(node);
  return context && checker.isTupleType(context) ? node.elements[0].text : null;
};

// English that stays in the code, each with why: by file, and by the text's start where only some
// of a file's sentences stay.
const ENGLISH_KEPT = [
  { file: 'settings/navigation.ts', reason: 'the navigation\'s English fallbacks, gone once every table holds every label' },
  { file: 'documents/kitchen-words.ts', reason: 'the printed kitchen and bag words of the languages whose tables have not landed; each moves into its table\'s kot and bag groups as the language lands whole' },
  { file: 'documents/slips.ts', reason: 'the printed slips\' English words, the fallback of a document language given none' },
  { file: 'mail/templates.ts', reason: 'the built-in e-mail wording per language, with the venue\'s {placeholders}, replaced by the venue\'s own' },
  { file: 'documents/mail-rules.ts', reason: 'the built-in e-mail wording per language, replaced by the venue\'s own' },
  { file: 'timeclock/files.ts', reason: 'the hours export\'s column headers, a file other programs read' },
  { file: 'store.ts', reason: 'storage failures, written to the log' },
  { file: 'tax-documents/service.ts', reason: 'the Revenue Service\'s own errors and transport failures, written to the log' },
  { file: 'tax-documents/account-documents.ts', reason: 'the Revenue Service\'s own status names, in its Georgian and English' },
  { file: 'settings/vat.ts', start: /^(Administration|Taux|Revenue Service of|Federal Tax|Tax Department|Estonian Tax|Commissioner for|Exempt with)/, reason: 'tax authorities and rates by their own names' },
  { file: 'id-documents/national.ts', reason: 'identity documents by their country\'s names' },
  { file: 'skin/', reason: 'the product\'s, skins\' and typefaces\' names' },
  { file: 'kiosk/skins/floor.tsx', reason: 'the floor check\'s sample menu, a fixed text laid out to measure a skin, never shown to anyone' },
  { file: 'kiosk/look.ts', reason: 'the built-in kiosk look\'s name' },
  { file: 'documents/delivery-lines.ts', reason: 'the printed address words\' English, the fallback of a document language given none' },
  { file: 'kitchen/IncomingOrders.tsx', start: /^(Out of stock|Too busy right now|Closing soon)$/, reason: 'the reasons a platform is sent, in its English; the screen shows them translated' },
  { file: 'delivery/actions.ts', start: /^(Out of stock|Too busy right now|Closing soon|Customer called to cancel)$/, reason: 'the reasons a platform is sent, in its English; the board shows them translated' },
  { file: 'intake/couriers.ts', start: /^Cancelled by the venue$/, reason: 'the reason a courier service is sent' },
  { file: 'mail/services.ts', start: /^Postmark/, reason: 'the mail service\'s own error, recorded with the message' },
  { any: /^Corvanto\b/, reason: 'the product\'s name, and print job titles in the system\'s queue' },
  { any: /^(Bearer|Basic)\b/, reason: 'HTTP authorisation schemes' },
  { file: 'i18n/languages.ts', reason: 'each language by its own name' },
  { file: 'kiosk/languages.ts', reason: 'each language by its own name' },
  { file: 'printers/documents/DocumentsTab.tsx', start: /^English$/, reason: 'a language by its own name' },
  { file: 'platform/platforms.ts', reason: 'the delivery platforms\' own names' },
  { file: 'delivery/analytics/figures.ts', start: /^(Wolt|Glovo|Bolt Food|Deliveroo|Delivery Hero|Uber Eats)$/, reason: 'the delivery platforms\' own names' },
  { file: 'listings/stock.ts', start: /^Bolt$/, reason: 'a delivery platform\'s own name' },
  { file: 'order/delivery/CourierBox.tsx', start: /^Wolt Drive$/, reason: 'a courier service\'s own name' },
  { file: 'order/delivery/form.ts', start: /^Order\b/, reason: 'the parcel\'s description a courier service is sent' },
  { file: 'printers/', start: /^Letter$/, reason: 'the paper size by its name, beside A4' },
  { file: 'devices/DevicesTab.tsx', start: /^(Linux|Windows|Android)$/, reason: 'operating systems by their names' },
  { file: 'scanning/bench.ts', reason: 'barcode symbologies by their names' },
  { file: 'kitchen/keys.ts', reason: 'keyboard keys by the names the browser and the keycaps give them' },
  { file: 'kiosk/fixtures.ts', reason: 'the menu the kiosk\'s tests share, never shown to anyone' },
  { file: 'platform/dev-bridge.ts', reason: 'the development stand-in\'s venue, never in a build' },
  { file: 'tax-documents/verifier.ts', start: /^(Active|Finished)$/, reason: 'the Revenue Service\'s own English state names' },
  { file: 'mail/services.ts', start: /^(Message|Error)$/, reason: 'the members a mail service\'s answer carries' },
  { file: 'documents/roll.ts', start: /^[A-Z][a-z]$/, reason: 'Greek letter pairs spelt in Latin for printers without Greek' },
  { file: 'format/dates.ts', start: /^Invalid Date$/, reason: 'what a date object reads when it holds no time, compared' },
  { file: 'fiscal/plug.ts', start: /^Total$/, reason: 'the line the fiscal printer registers for a sale given without lines' },
  { any: /^X-[A-Z][A-Za-z-]+$/, reason: 'HTTP header names' },
];
const sentenceOf = (node) => {
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) return node.text;
  // A template's words without its values: "Added ${n} dates" reads "Added dates".
  if (ts.isTemplateExpression(node)) return [node.head.text, ...node.templateSpans.map((span) => span.literal.text)].join('').replace(/\s+/g, ' ');
  if (ts.isJsxText(node)) return node.text;
  return null;
};
const SENTENCE = /^[A-Z][a-z’']*(?:[ ,;:—–-]+[A-Za-z][A-Za-z’'-]*){2,}/;
// Shorter texts count too: a phrase of two or more plain words, whatever its case ("Nothing yet",
// "takes orders and payments", "deadline passed"), once quotes around a placeholder are taken out
// ("“” is not a currency …"). A class list, a key or an id has no such words.
const PHRASE = /^[A-Za-z][a-z’']*(?:(?:\s*[,;:]?\s+|\s+[—–·]\s+)[A-Za-z][a-z’']*)+[.!?…]?$/;
// A name in title case ("Uber Eats") is not a phrase; the word check below sees it.
const NAME = /^[A-Z][a-z’']*(?:\s+[A-Z][a-z’']*)*$/;
const phrase = (text) => PHRASE.test(text) && !NAME.test(text) && !/-/.test(text);
const shown = (text) => SENTENCE.test(text) || phrase(text.replace(/[“”‘’«»„"()]+/g, ' ').replace(/\s+/g, ' ').trim());
// A single word, or a name-shaped run of capitalised words ("Everything", "Close", "Open Settings"),
// is a text too, unless the code uses it as a value: compared, switched on, a key, a type, an
// argument of a string or element method, or the value of a member naming a kind.
const WORD = /^[A-Z][a-z’']+(?:\s+[A-Z][a-z’']+)*[.!?…:]?$/;
const JSX_WORD = /^[A-Za-z][a-z’']{2,}(?:\s+[A-Za-z][a-z’']+)*[.!?…:]?$/;
const COMPARING = new Set([ts.SyntaxKind.EqualsEqualsEqualsToken, ts.SyntaxKind.ExclamationEqualsEqualsToken, ts.SyntaxKind.EqualsEqualsToken, ts.SyntaxKind.ExclamationEqualsToken, ts.SyntaxKind.InKeyword]);
const VALUE_MEMBERS = /^(type|kind|key|code|id|role|method|mode|variant|tag|event|vendor|media|family|font\w*|\w+Id)$/;
const VALUE_CALLS = /^(startsWith|endsWith|includes|indexOf|lastIndexOf|split|replace\w*|has|get|delete|querySelector(All)?|closest|matches|getAttribute|setAttribute|removeAttribute|hasAttribute|\w*EventListener|getElementsBy\w+|createElement\w*|getModifierState|child|children|str|text|attr|field|Event|CustomEvent|KeyboardEvent)$/;
const memberName = (name) => (ts.isIdentifier(name) || ts.isStringLiteralLike(name) ? name.text : '');
const usedAsValue = (node) => {
  let at = node;
  // A value chosen by a condition or a fallback is used as its whole expression is.
  while (ts.isParenthesizedExpression(at.parent) || (ts.isConditionalExpression(at.parent) && at !== at.parent.condition)) at = at.parent;
  const up = at.parent;
  if (ts.isBinaryExpression(up) && COMPARING.has(up.operatorToken.kind)) return true;
  if (ts.isCaseClause(up) || ts.isElementAccessExpression(up) || ts.isComputedPropertyName(up) || ts.isLiteralTypeNode(up)) return true;
  if ((ts.isPropertyAssignment(up) || ts.isPropertyDeclaration(up) || ts.isEnumMember(up)) && up.name === at) return true;
  if (ts.isPropertyAssignment(up) && VALUE_MEMBERS.test(memberName(up.name))) return true;
  if (ts.isCallExpression(up) && up.arguments.includes(at) && VALUE_CALLS.test(calleeName(up))) return true;
  // The name of a [name, value] pair: a header, a member, a mapping.
  if (ts.isArrayLiteralExpression(up) && up.elements.length === 2 && up.elements[0] === at) return true;
  if (ts.isNewExpression(up) && ts.isIdentifier(up.expression) && VALUE_CALLS.test(up.expression.text)) return true;
  if (ts.isJsxAttribute(up) && !/^(title|alt|placeholder|aria-label|aria-description|label|\w*(Label|Title|Text|Hint|Heading|Caption|Message|Placeholder))$/.test(up.name.getText())) return true;
  return false;
};
// Text inside <code>, <kbd> or <samp> is a value written out, not a word of the screen's language.
const inCode = (node) => ts.isJsxElement(node.parent) && /^(code|kbd|samp)$/.test(node.parent.openingElement.tagName.getText());
const shownWord = (node, text) => (ts.isJsxText(node) ? JSX_WORD.test(text) && !inCode(node) : WORD.test(text) && !usedAsValue(node));
// The phrases already in the sources when the check began to see short ones (mostly services'
// failures that reach a screen as a message), by file: each leaves the list for the tables, or for
// ENGLISH_KEPT with its reason. A phrase not on the list is refused, and so is an entry whose text
// is gone, so the list only shrinks. A fixture has none.
const PENDING_FILE = join(here, 'english-pending.json');
const pending = new Set(expect ? [] : Object.entries(JSON.parse(readFileSync(PENDING_FILE, 'utf8'))).flatMap(([file, texts]) => texts.map((text) => `${file}\t${text}`)));
const pendingSeen = new Set();
const LOGGING = /^(console\.\w+|log\w*|\w*[lL]ogger\.\w+|\w*\.?(debug|info|warn|error|trace))$/;
const logLine = (node, source) => {
  for (let up = node.parent; up && !ts.isBlock(up) && !ts.isSourceFile(up); up = up.parent) {
    if (ts.isCallExpression(up) && LOGGING.test(up.expression.getText(source))) return true;
  }
  return false;
};
const keptEnglish = (file, text) => {
  const path = relative(root, file).split(sep).join('/');
  return ENGLISH_KEPT.some((kept) => (kept.any ? kept.any.test(text) : path.startsWith(kept.file) && (!kept.start || kept.start.test(text))));
};

const found = [];
for (const file of files) {
  const source = program.getSourceFile(file);
  const inPlatform = relative(root, file).split(sep)[0] === 'platform';
  const inClient = inPlatform && file.split(sep).pop() === SETTINGS_CLIENT;
  const refuse = (node, why) => {
    const { line, character } = source.getLineAndCharacterOfPosition(node.getStart(source));
    found.push({ file, line: line + 1, text: `${relative(process.cwd(), file)}:${line + 1}:${character + 1}: ${why}: ${node.getText(source).slice(0, 80)}` });
  };
  const visit = (node) => {
    const sentence = sentenceOf(node)?.trim();
    if (sentence && (shown(sentence) || shownWord(node, sentence)) && !ts.isImportDeclaration(node.parent) && !ts.isLiteralTypeNode(node.parent) && !logLine(node, source) && !keptEnglish(file, sentence)) {
      const entry = `${relative(root, file).split(sep).join('/')}\t${sentence}`;
      if (pending.has(entry)) pendingSeen.add(entry);
      else refuse(node, 'an English sentence in screen code (use a translation key)');
    }
    if ((ts.isAsExpression(node) || ts.isTypeAssertionExpression(node)) && !(ts.isTypeReferenceNode(node.type) && node.type.typeName.getText(source) === 'const')) {
      refuse(node, 'a type assertion');
    }
    if (!inPlatform) {
      if (ts.isCallExpression(node)) {
        const name = calleeName(node);
        if (/^submit/.test(name)) {
          for (const arg of node.arguments) if (!ts.isStringLiteralLike(arg) && loose(checker.getTypeAtLocation(arg))) refuse(arg, `a loose record handed to ${name}`);
        }
        if (name === 'member' && literal(node.arguments[1], 'payload')) refuse(node, 'a payload read without its type');
        if (name === 'listen' && literal(node.arguments[0], 'corvanto://event')) refuse(node, 'the raw event stream (use onEvent or onAnyEvent)');
        if (handReaders.has(name) || bridgeReaders.has(name)) refuse(node, 'a setting read by hand (use readSettings)');
        if (rawWriters.has(name)) refuse(node, 'a raw settings write (use writeSetting or writeSettingEntries)');
      }
    } else if (ts.isCallExpression(node) && (handReaders.has(calleeName(node)) || bridgeReaders.has(calleeName(node)))) {
      const typed = handReadKeys(node).find((key) => typedSettings.has(key));
      if (!inClient) refuse(node, 'a setting read by hand (use readSettings)');
      else if (typed !== undefined) refuse(node, `a typed setting read by hand (use readSettings for ${typed})`);
    } else if (ts.isCallExpression(node) && rawWriters.has(calleeName(node)) && !inClient) {
      refuse(node, 'a raw settings write (use writeSetting or writeSettingEntries)');
    }
    if (!inClient) {
      if (rawEntry(node)) refuse(node, 'a raw write of a typed setting (use writeSetting or writeSettingEntries)');
    }
    if (!inPlatform) {
      if (ts.isPropertyAccessExpression(node)) {
        if (node.name.text === 'payload' && untyped(checker.getTypeAtLocation(node))) refuse(node, 'an untyped payload read (test the event type first)');
        if (node.name.text === 'submitCommand' && node.expression.getText(source) === 'commands') refuse(node, 'the raw command call (use submit)');
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

for (const entry of pending) {
  if (!pendingSeen.has(entry)) found.push({ file: PENDING_FILE, line: 0, text: `${relative(process.cwd(), PENDING_FILE)}: a pending phrase no longer in its file (take it off the list): ${entry.replace('\t', ': ')}` });
}

const PHYSICAL =
  /(?<![-\w])(?:(?:margin|padding|border)-(?:left|right)(?:-[a-z]+)?|border-(?:top|bottom)-(?:left|right)-radius|left|right)\s*:|(?<![-\w])(?:text-align|float|clear)\s*:\s*(?:left|right)\b/;
for (const file of sheets) {
  readFileSync(file, 'utf8').split('\n').forEach((text, i) => {
    const code = text.replace(/\/\*(?!\s*physical:)[\s\S]*?\*\//g, '');
    if (PHYSICAL.test(code) && !/\/\*\s*physical:/.test(text)) {
      found.push({ file, line: i + 1, text: `${relative(process.cwd(), file)}:${i + 1}: a physical left or right (use the logical property): ${text.trim().slice(0, 80)}` });
    }
  });
}

if (expect) {
  // Every line marked "// refused" is refused, and no other line.
  const marked = new Set([...files, ...sheets].flatMap((file) => readFileSync(file, 'utf8').split('\n').flatMap((text, i) => (/(\/\/|\/\*) refused\b/.test(text) ? [`${file}:${i + 1}`] : []))));
  const refused = new Set(found.map((entry) => `${entry.file}:${entry.line}`));
  const missed = [...marked].filter((line) => !refused.has(line));
  const extra = found.filter((entry) => !marked.has(`${entry.file}:${entry.line}`));
  if (missed.length || extra.length || marked.size === 0) {
    console.error(`check-assertions --expect: accepted ${missed.join(', ') || 'nothing marked'}; refused unmarked:\n${extra.map((e) => e.text).join('\n')}`);
    process.exit(1);
  }
  process.exit(0);
}
if (found.length) {
  console.error(`check-assertions: ${found.length} finding(s) in page code:\n${found.map((entry) => entry.text).join('\n')}`);
  process.exit(1);
}

// The translation tables, each language whole: English's keys (less the revenue-service texts
// only Georgian carries), each plural base with exactly its language's forms, English's
// placeholders, and texts that are the language's own. A language lands only when its table
// passes; an empty table is a language not translated yet.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { languages } from './languages';

type Table = { [name: string]: string | Table };
type Texts = Map<string, string>;

const ORDER = ['zero', 'one', 'two', 'few', 'many', 'other'] as const;
const PLURAL = /_(zero|one|two|few|many|other)$/;
const root = join(__dirname, '..', '..', '..');

const categories: Record<string, string[]> = JSON.parse(
  readFileSync(join(root, 'testdata', 'i18n', 'plural-categories.json'), 'utf8'),
);
// Texts a language keeps as English says them (codes, units, names), by language and key.
const sameAsEnglish: Record<string, string[]> = JSON.parse(
  readFileSync(join(root, 'testdata', 'i18n', 'same-as-english.json'), 'utf8'),
);

function readTable(code: string): Table {
  return JSON.parse(readFileSync(join(__dirname, 'locales', `${code}.json`), 'utf8'));
}

function leaves(table: Table, prefix = ''): Texts {
  const out: Texts = new Map();
  for (const [name, value] of Object.entries(table)) {
    if (typeof value === 'string') out.set(prefix + name, value);
    else for (const [key, text] of leaves(value, `${prefix}${name}.`)) out.set(key, text);
  }
  return out;
}

// The revenue-service pages, menus and settings, and the Georgian VAT-exemption grounds: Georgian
// carries them, every other language shows them in English.
const REVENUE_SERVICE = ['corvanto.b2b.', 'corvanto.modules.b2b', 'corvanto.vat_exemption.ge.'];
const georgianOnly = (key: string) => REVENUE_SERVICE.some((prefix) => key.startsWith(prefix));

// Scripts of the languages not written in Latin letters.
const SCRIPTS: Record<string, RegExp> = {
  ka: /\p{Script=Georgian}/u,
  ar: /\p{Script=Arabic}/u,
  el: /\p{Script=Greek}/u,
  uk: /\p{Script=Cyrillic}/u,
  ru: /\p{Script=Cyrillic}/u,
  mk: /\p{Script=Cyrillic}/u,
  he: /\p{Script=Hebrew}/u,
  hy: /\p{Script=Armenian}/u,
};

const placeholders = (text: string) => new Set([...text.matchAll(/\{\{\s*([^\s,}]+)[^}]*\}\}/g)].map((m) => m[1] ?? ''));
const withoutPlaceholders = (text: string) => text.replace(/\{\{[^}]*\}\}/g, '');
const looksLikeKey = (text: string) => /^(corvanto|common|receipt|report|stock|bag|kot|update)(\.[a-z0-9_]+)+$/.test(text);

// Categories that hold one number only in the language (checked over 0 to 200): a form of such
// a category may say the number in words.
function singleNumberCategories(code: string): Set<string> {
  const rules = new Intl.PluralRules(code);
  const numbers = new Map<string, number>();
  for (let n = 0; n <= 200; n++) {
    const category = rules.select(n);
    numbers.set(category, (numbers.get(category) ?? 0) + 1);
  }
  return new Set(['zero', ...[...numbers].filter(([, count]) => count === 1).map(([category]) => category)]);
}

/** Every fault of a language's table against English's, each naming the language, key and rule. */
function faults(code: string, table: Texts, english: Texts, allowed: readonly string[] = []): string[] {
  const found: string[] = [];
  const fault = (key: string, rule: string) => found.push(`${code} ${key}: ${rule}`);
  const forms = categories[code];
  if (!forms) return [`${code}: no plural categories in testdata/i18n/plural-categories.json`];
  const single = singleNumberCategories(code);
  const allowList = new Set(allowed);

  // The English forms of each plural base (a base English gives both "_one" and "_other").
  const bases = new Map<string, Texts>();
  for (const key of english.keys()) {
    const base = key.replace(PLURAL, '');
    if (base !== key && english.has(`${base}_one`) && english.has(`${base}_other`)) {
      bases.set(base, bases.get(base) ?? new Map());
      bases.get(base)?.set(key.slice(base.length + 1), english.get(key) ?? '');
    }
  }
  // The keys the language must have, each with the English texts whose placeholders it carries.
  const expected = new Map<string, { english: string[]; category?: string }>();
  for (const [key, text] of english) {
    if (georgianOnly(key) && code !== 'ka') continue;
    const base = key.replace(PLURAL, '');
    if (!bases.has(base)) expected.set(key, { english: [text] });
  }
  for (const [base, englishForms] of bases) {
    if (georgianOnly(base) && code !== 'ka') continue;
    const wanted = new Set(forms);
    if (englishForms.has('zero')) wanted.add('zero');
    for (const category of ORDER.filter((c) => wanted.has(c))) {
      expected.set(`${base}_${category}`, { english: [...englishForms.values()], category });
    }
  }

  for (const key of expected.keys()) if (!table.has(key)) fault(key, expected.get(key)?.category ? `missing plural form ${expected.get(key)?.category}` : 'missing');
  for (const [key, text] of table) {
    const want = expected.get(key);
    if (!want) {
      const base = key.replace(PLURAL, '');
      if (georgianOnly(key)) fault(key, 'a revenue-service text, shown in English outside Georgian');
      else if (bases.has(base)) fault(key, `plural form ${key.slice(base.length + 1)} is not a category of ${code} (${forms.join(', ')})`);
      else fault(key, 'not an English key');
      continue;
    }
    if (!text.trim()) {
      fault(key, 'empty text');
      continue;
    }
    if (looksLikeKey(text)) {
      fault(key, 'a key for a text');
      continue;
    }
    const englishNames = new Set(want.english.flatMap((t) => [...placeholders(t)]));
    const own = placeholders(text);
    for (const name of englishNames) {
      const mayOmit = name === 'count' && want.category !== undefined && single.has(want.category);
      if (!own.has(name) && !mayOmit) fault(key, `placeholder {{${name}}} missing`);
    }
    for (const name of own) if (!englishNames.has(name)) fault(key, `placeholder {{${name}}} not in English`);
    if (allowList.has(key) || !/\p{L}/u.test(withoutPlaceholders(text))) continue;
    if (want.english.length === 1 && text === want.english[0]) fault(key, 'identical to English (not on the allow-list)');
    else if (want.category && text === bases.get(key.replace(PLURAL, ''))?.get(want.category)) fault(key, 'identical to English (not on the allow-list)');
    else if (SCRIPTS[code] && !SCRIPTS[code]?.test(withoutPlaceholders(text))) fault(key, `no letters of ${code}'s script`);
  }
  for (const key of allowList) if (!table.has(key)) fault(key, 'on the allow-list but not in the table');
  return found;
}

describe('plural categories', () => {
  it('are the web engine’s for every language, in the order zero, one, two, few, many, other', () => {
    const order = ['zero', 'one', 'two', 'few', 'many', 'other'];
    const engine = Object.fromEntries(
      languages.map(({ code }) => [
        code,
        [...new Intl.PluralRules(code).resolvedOptions().pluralCategories].sort((a, b) => order.indexOf(a) - order.indexOf(b)),
      ]),
    );
    expect(categories).toEqual(engine);
  });
});

describe('the translation tables', () => {
  const english = leaves(readTable('en'));
  // Each table read and parsed once: which languages are translated, then their faults.
  const tables = new Map(languages.map(({ code }) => [code, readTable(code)]));
  const translated = languages.map(({ code }) => code).filter((code) => code !== 'en' && Object.keys(tables.get(code)!).length > 0);

  it('are English’s, whole, with English’s placeholders, in each translated language', () => {
    const found = translated.flatMap((code) => faults(code, leaves(tables.get(code)!), english, sameAsEnglish[code]));
    expect(found).toEqual([]);
  });

  it('keep each allow-list to a language with a table', () => {
    for (const code of Object.keys(sameAsEnglish)) expect(translated).toContain(code);
  });
});

describe('the table rules', () => {
  // A small English table and a correct table per language; each case breaks one rule.
  const english: Texts = new Map([
    ['corvanto.fx.items_one', '{{count}} item'],
    ['corvanto.fx.items_other', '{{count}} items'],
    ['corvanto.fx.greet', 'Hello {{name}}'],
    ['corvanto.fx.title', 'Table plan'],
    ['corvanto.modules.b2b', 'Revenue service'],
  ]);
  const good: Record<string, [string, string][]> = {
    ar: [
      ['items_zero', 'لا عناصر'],
      ['items_one', 'عنصر واحد'],
      ['items_two', 'عنصران'],
      ['items_few', '{{count}} عناصر'],
      ['items_many', '{{count}} عنصرًا'],
      ['items_other', '{{count}} عنصر'],
      ['greet', 'مرحبا {{name}}'],
      ['title', 'مخطط الطاولات'],
    ],
    de: [['items_one', '{{count}} Artikel'], ['items_other', '{{count}} Artikel'], ['greet', 'Hallo {{name}}'], ['title', 'Tischplan']],
    uk: [
      ['items_one', '{{count}} позиція'],
      ['items_few', '{{count}} позиції'],
      ['items_many', '{{count}} позицій'],
      ['items_other', '{{count}} позиції'],
      ['greet', 'Вітаю, {{name}}'],
      ['title', 'План залу'],
    ],
    pl: [
      ['items_one', '{{count}} pozycja'],
      ['items_few', '{{count}} pozycje'],
      ['items_many', '{{count}} pozycji'],
      ['items_other', '{{count}} pozycji'],
      ['greet', 'Witaj, {{name}}'],
      ['title', 'Plan sali'],
    ],
    ru: [
      ['items_one', '{{count}} позиция'],
      ['items_few', '{{count}} позиции'],
      ['items_many', '{{count}} позиций'],
      ['items_other', '{{count}} позиции'],
      ['greet', 'Здравствуйте, {{name}}'],
      ['title', 'План зала'],
    ],
    ka: [['items_one', '{{count}} პოზიცია'], ['items_other', '{{count}} პოზიცია'], ['greet', 'გამარჯობა, {{name}}'], ['title', 'დარბაზის გეგმა']],
  };
  const table = (code: string, change: (texts: Texts) => void = () => undefined): Texts => {
    const texts: Texts = new Map((good[code] ?? []).map(([key, text]) => [`corvanto.fx.${key}`, text]));
    if (code === 'ka') texts.set('corvanto.modules.b2b', 'შემოსავლების სამსახური');
    change(texts);
    return texts;
  };

  it('find nothing in a correct table, Arabic saying 0, 1 and 2 in words', () => {
    for (const code of Object.keys(good)) expect(faults(code, table(code), english)).toEqual([]);
  });

  it.each<[string, string, (texts: Texts) => void, string]>([
    ['Arabic without a _few', 'ar', (t) => t.delete('corvanto.fx.items_few'), 'ar corvanto.fx.items_few: missing plural form few'],
    ['German without {{name}}', 'de', (t) => t.set('corvanto.fx.greet', 'Hallo'), 'de corvanto.fx.greet: placeholder {{name}} missing'],
    [
      'Ukrainian _one without {{count}} (its one holds 1, 21, 31 …)',
      'uk',
      (t) => t.set('corvanto.fx.items_one', 'одна позиція'),
      'uk corvanto.fx.items_one: placeholder {{count}} missing',
    ],
    [
      'Polish with an extra _two',
      'pl',
      (t) => t.set('corvanto.fx.items_two', '{{count}} pozycje'),
      'pl corvanto.fx.items_two: plural form two is not a category of pl (one, few, many, other)',
    ],
    ['Russian copied from English', 'ru', (t) => t.set('corvanto.fx.title', 'Table plan'), 'ru corvanto.fx.title: identical to English (not on the allow-list)'],
    ['Georgian in Latin letters', 'ka', (t) => t.set('corvanto.fx.title', 'Darbazis gegma'), "ka corvanto.fx.title: no letters of ka's script"],
    ['German carrying a revenue-service text', 'de', (t) => t.set('corvanto.modules.b2b', 'Finanzamt'), 'de corvanto.modules.b2b: a revenue-service text, shown in English outside Georgian'],
    ['Georgian without a revenue-service text', 'ka', (t) => t.delete('corvanto.modules.b2b'), 'ka corvanto.modules.b2b: missing'],
    ['German with an empty text', 'de', (t) => t.set('corvanto.fx.title', ' '), 'de corvanto.fx.title: empty text'],
    ['German with a key for a text', 'de', (t) => t.set('corvanto.fx.title', 'corvanto.fx.title'), 'de corvanto.fx.title: a key for a text'],
    ['German with a key English lacks', 'de', (t) => t.set('corvanto.fx.stale', 'Alt'), 'de corvanto.fx.stale: not an English key'],
    ['German with a placeholder English lacks', 'de', (t) => t.set('corvanto.fx.title', 'Tischplan {{room}}'), 'de corvanto.fx.title: placeholder {{room}} not in English'],
  ])('fail for %s, naming the language, key and rule', (_, code, change, fault) => {
    expect(faults(code, table(code, change), english)).toEqual([fault]);
  });

  it('let a text equal to English pass when it is on the language’s allow-list', () => {
    const copied = table('ru', (t) => t.set('corvanto.fx.title', 'Table plan'));
    expect(faults('ru', copied, english, ['corvanto.fx.title'])).toEqual([]);
  });
});

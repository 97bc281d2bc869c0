import { describe, expect, it } from 'vitest';

import { translate } from '../../i18n/i18n';
import type { Refusal } from '../../skin/manifest';
import { kioskSkinRefusalKey } from './messages';
import { placeKioskSkinFiles, scopeKioskSkinStylesheet } from './stylesheet';

const S = '[data-kiosk="screen"][data-skin="acme"]';
const scope = (css: string) => scopeKioskSkinStylesheet(css, 'acme');
const refusals = (css: string): Refusal[] => {
  const result = scope(css);
  return result.ok ? [] : result.refusals;
};
const text = (css: string) => {
  const result = scope(css);
  if (!result.ok) throw new Error(JSON.stringify(result.refusals));
  return result.css.text;
};
const say = (refusal: Refusal) => {
  const { key, vars } = kioskSkinRefusalKey(refusal);
  return translate(key, vars);
};

describe('the skin stylesheet checker', () => {
  it.each<[string, string, Refusal]>([
    ['a class', '.tile { color: red; }', { reason: 'css_selector', selector: '.tile', line: 1 }],
    ['a tag', 'div[data-kiosk=item-tile] { color: red; }', { reason: 'css_selector', selector: 'div[data-kiosk=item-tile]', line: 1 }],
    ['an id', '#x { color: red; }', { reason: 'css_selector', selector: '#x', line: 1 }],
    ['the star', '* { color: red; }', { reason: 'css_selector', selector: '*', line: 1 }],
    ['a sibling', '[data-kiosk=cart] + [data-kiosk=confirm] { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=cart] + [data-kiosk=confirm]', line: 1 }],
    ['hover', '[data-kiosk=confirm]:hover { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=confirm]:hover', line: 1 }],
    ['ten parts', `${'[data-kiosk=cart] '.repeat(10)}{ color: red; }`, { reason: 'css_selector', selector: '[data-kiosk=cart] '.repeat(10).trim().slice(0, 120), line: 1 }],
    ['two hooks in one compound', '[data-kiosk=cart][data-kiosk=confirm] { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=cart][data-kiosk=confirm]', line: 1 }],
    ['a state without value', '[data-kiosk=cart][data-state] { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=cart][data-state]', line: 1 }],
    ['disabled with a value', '[data-kiosk=confirm][disabled=x] { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=confirm][disabled=x]', line: 1 }],
    ['an unknown theme', '[data-kiosk=cart][data-theme=dim] { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=cart][data-theme=dim]', line: 1 }],
    ['a negative nth-child', '[data-kiosk=cart-line]:nth-child(-n+3) { color: red; }', { reason: 'css_selector', selector: '[data-kiosk=cart-line]:nth-child(-n+3)', line: 1 }],
    ['an unknown part', '\n[data-kiosk=tile] { color: red; }', { reason: 'css_hook', hook: 'tile', line: 2 }],
    ['pointer-events', '[data-kiosk=confirm] {\n  pointer-events: none;\n}', { reason: 'css_property', property: 'pointer-events', line: 2 }],
    ['expression()', '[data-kiosk=confirm] { width: expression(1 + 1); }', { reason: 'css_property', property: 'width', line: 1 }],
    ['markup in a value', '[data-kiosk=confirm] { --x: </style>; }', { reason: 'css_property', property: '--x', line: 1 }],
    ['words in content', '[data-kiosk=confirm]::after { content: "x"; }', { reason: 'css_content', line: 1 }],
    ['a path going up', '[data-kiosk=idle] { background: url(../x.png); color: red; }', { reason: 'css_url', url: '../x.png', line: 1 }],
    ['an address', '[data-kiosk=idle] { background: url("https://x.test/a.png"); }', { reason: 'css_url', url: 'https://x.test/a.png', line: 1 }],
    ['@import', '@import "x.css";', { reason: 'css_at_rule', name: 'import', line: 1 }],
    ['@supports', '@supports (display: grid) { [data-kiosk=cart] { color: red; } }', { reason: 'css_at_rule', name: 'supports', line: 1 }],
    ['@page', '@page { margin: 0; }', { reason: 'css_at_rule', name: 'page', line: 1 }],
    ['@media print', '@media print { [data-kiosk=cart] { color: red; } }', { reason: 'css_media', query: 'print', line: 1 }],
    ['a font face inside @media', '@media (orientation: landscape) {\n  @font-face { font-family: A; }\n}', { reason: 'css_at_rule', name: 'font-face', line: 2 }],
    ['upper-case keyframes', '@keyframes Pulse { from { opacity: 1; } }', { reason: 'css_at_rule', name: 'keyframes Pulse', line: 1 }],
    ['a rule in a rule', '[data-kiosk=cart] { [data-kiosk=confirm] { color: red; } }', { reason: 'css_selector', selector: '[data-kiosk=confirm]', line: 1 }],
    ['a declaration outside a rule', 'color: red;', { reason: 'css_property', property: 'color', line: 1 }],
    ['a backslash in a comment', '[data-kiosk=cart] { color: red; }\n/* \\66 */', { reason: 'css_escape', line: 2 }],
    ['an unclosed block', '[data-kiosk=cart] {\n color: red;', { reason: 'css_unreadable', line: 1 }],
  ])('refuses %s', (_, css, refusal) => {
    expect(refusals(css)).toEqual([refusal]);
  });

  it('writes selectors confined to the screen wearing the skin', () => {
    expect(text('[data-kiosk=item-tile]:active { color: red; }')).toBe(`${S} [data-kiosk="item-tile"]:active {\n  color: red;\n}`);
    expect(text("[data-state='sold-out'][data-kiosk=item-tile] > [data-kiosk=item-name] { opacity: .5 }")).toBe(
      `${S} [data-kiosk="item-tile"][data-state="sold-out"] > [data-kiosk="item-name"] {\n  opacity: .5;\n}`,
    );
    expect(text('[data-kiosk=screen][data-phase=idle] [data-kiosk=idle-line] { color: red !important; }')).toBe(
      `${S}[data-phase="idle"] [data-kiosk="idle-line"] {\n  color: red !important;\n}`,
    );
    expect(text('[data-kiosk=cart-line]:nth-child(2n + 1), [data-kiosk=confirm][disabled] { --Gap: 1px; content: none; }')).toBe(
      `${S} [data-kiosk="cart-line"]:nth-child(2n+1),\n${S} [data-kiosk="confirm"][disabled] {\n  --gap: 1px;\n  content: none;\n}`,
    );
  });

  it('gathers every refusal, leaves out a rule with one bad selector, and drops only a declaration with a bad url()', () => {
    const result = scope('[data-kiosk=cart], .x { color: red; }\n[data-kiosk=idle] { background: url(../x.png); color: blue; }\n@import "y.css";');
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.refusals.map((r) => r.reason)).toEqual(['css_selector', 'css_url', 'css_at_rule']);
    expect(result.text).toBe(`${S} [data-kiosk="idle"] {\n  color: blue;\n}`);
  });

  it('lists the files url() names and prefixes the skin’s own families and keyframes where they are used', () => {
    const result = scope(
      [
        "@font-face { font-family: 'Brand Sans'; src: url(fonts/brand.woff2) format('woff2'); }",
        '@keyframes pulse { from { opacity: 1; } 50.5% { opacity: .5; } to { opacity: 1; } }',
        '[data-kiosk=item-name] { font-family: brand  sans, bold, Other; animation: pulse 2s infinite; }',
        '[data-kiosk=idle] { font: 800 1rem "Brand Sans"; background: url("media/bg.png"), url(fonts/brand.woff2); }',
        '@media (Prefers-Reduced-Motion:reduce) { [data-kiosk=item-name] { animation-name: pulse; } }',
      ].join('\n'),
    );
    expect(result.ok && result.files).toEqual(['fonts/brand.woff2', 'media/bg.png']);
    expect(result.ok && result.css.text.split('\n')).toEqual([
      '@font-face {',
      '  font-family: "ks-acme-Brand Sans";',
      '  src: url("kiosk-skin:fonts/brand.woff2") format(\'woff2\');',
      '}',
      '@keyframes ks-acme-pulse {',
      '  from { opacity: 1; }',
      '  50.5% { opacity: .5; }',
      '  to { opacity: 1; }',
      '}',
      `${S} [data-kiosk="item-name"] {`,
      '  font-family: "ks-acme-Brand Sans", bold, Other;',
      '  animation: ks-acme-pulse 2s infinite;',
      '}',
      `${S} [data-kiosk="idle"] {`,
      '  font: 800 1rem "ks-acme-Brand Sans";',
      '  background: url("kiosk-skin:media/bg.png"), url("kiosk-skin:fonts/brand.woff2");',
      '}',
      '@media (prefers-reduced-motion:reduce) {',
      `${S} [data-kiosk="item-name"] {`,
      '  animation-name: ks-acme-pulse;',
      '}',
      '}',
    ]);
  });

  it('reads 200 KiB and refuses one byte more, in KB', () => {
    const head = '[data-kiosk=cart] { color: red; }\n/*';
    const fill = (n: number) => `${head}${'x'.repeat(n - head.length - 2)}*/`;
    expect(scope(fill(204_800)).ok).toBe(true);
    const over = `${fill(204_800).slice(0, -3)}é*/`;
    expect(new TextEncoder().encode(over).length).toBe(204_801);
    const [refusal] = refusals(over);
    expect(refusal).toEqual({ reason: 'css_too_large', bytes: 204_801, max: 204_800 });
    expect(say(refusal!)).toBe('The stylesheet is 201 KB; 200 KB is the most.');
  });

  it('words css refusals with their lines', () => {
    expect(say({ reason: 'css_hook', hook: 'tile', line: 2 })).toBe('There is no part named “tile” (line 2). The guide lists the parts a skin may style.');
    expect(say({ reason: 'css_unreadable', line: null })).toBe('The stylesheet is not valid CSS (line —).');
    expect(say({ reason: 'css_selector', selector: '.x', line: 1 })).toBe(
      '“.x” on line 1 is not a selector a skin may use. Select by the named parts, such as [data-kiosk="item-tile"], not by tag, class or id.',
    );
  });

  it('puts the look’s file URLs in, and none for a file it does not hold', () => {
    const css = `a { background: url("kiosk-skin:media/bg.png"), url("kiosk-skin:media/gone.png"), url("kiosk-skin:media/q.png"); }`;
    expect(placeKioskSkinFiles(css, { 'media/bg.png': 'data:image/png;base64,AA', 'media/q.png': 'x"y' })).toBe(
      'a { background: url("data:image/png;base64,AA"), none, none; }',
    );
  });
});

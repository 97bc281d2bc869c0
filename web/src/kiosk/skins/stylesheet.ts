// A skin's stylesheet is untrusted text. It is parsed, held to a small language (named parts of the
// kiosk screen, no tags or classes, nothing that loads from outside or adds words), and written anew
// with every selector confined to the kiosk screen wearing this skin. It is run again from the
// designer's file at every wearing, so a rule tightened here reaches skins already installed.
import { parse, type AnyNode, type AtRule, type ChildNode, type Declaration, type Rule } from 'postcss';

import { isObject } from '../../platform/guards';
import { isSkinPath, type Refusal } from '../../skin/manifest';
import { dataUriBytes, strictUtf8 } from './bytes';

export const KIOSK_PARTS = [
  'screen', 'idle', 'idle-mark', 'idle-line', 'screensaver', 'language-picker', 'language', 'order-type',
  'order-type-choice', 'header', 'start-over', 'category-nav', 'category-link', 'category-grid', 'category-tile',
  'item-grid', 'item-tile', 'item-name', 'item-price', 'item-photo', 'picks', 'basket', 'basket-review', 'sheet',
  'sheet-title', 'sheet-add', 'option-group', 'option', 'suggestion', 'cart', 'cart-line', 'cart-total', 'confirm',
  'number', 'number-value',
] as const;
const PHASES = ['idle', 'order-type', 'catalog', 'placed', 'closed', 'counter', 'refused'];
const ATTRIBUTES: Record<string, readonly string[] | null> = {
  'data-phase': PHASES,
  'data-theme': ['light', 'dark'],
  'data-state': ['available', 'sold-out', 'open', 'closed', 'checked', 'unchecked', 'active', 'inactive'],
  'aria-pressed': ['true', 'false'],
  disabled: null,
};
const PSEUDO_CLASSES = ['active', 'focus-visible', 'first-child', 'last-child', 'disabled', 'enabled'];
const REFUSED_PROPERTIES = ['pointer-events', 'behavior', '-moz-binding', 'all', 'user-select', '-webkit-user-select'];
const REFUSED_VALUES = [
  /(?<![a-z0-9_-])(expression|image-set)\s*\(/i,
  /(?<![a-z-])src\s*\(/i,
  /@import/i,
  /(?<![a-z0-9_-])javascript\s*:/i,
  /<\/?[a-z]/i,
];
const MEDIA = /^\(\s*(prefers-reduced-motion\s*:\s*(reduce|no-preference)|orientation\s*:\s*(portrait|landscape))\s*\)$/;
const KEYFRAMES_NAME = /^[a-z][a-z0-9-]{0,40}$/;
const KEYFRAME_SELECTOR = /^(from|to|\d{1,3}(\.\d+)?%)$/;
const FAMILY = /^[A-Za-z0-9][A-Za-z0-9 -]{0,62}$/;
const NTH = /^(odd|even|\d{1,3}|\d{0,2}n(\+\d{1,2})?)$/;

export const MAX_STYLESHEET_BYTES = 204_800;
const MAX_SELECTOR_PARTS = 9;
export const SKIN_FILE_SCHEME = 'kiosk-skin:';

export const kioskSkinFontPrefix = (id: string) => `ks-${id}-`;

export type ScopedStylesheet =
  | { ok: true; css: { text: string }; files: string[] }
  | { ok: false; refusals: Refusal[]; text: string };

const cut = (text: string, n: number) => text.slice(0, n);
const lineOf = (node: AnyNode): number | null => node.source?.start?.line ?? null;

/** The family a font-family value names, when it is one name (quoted or not) a skin may use. */
function familyName(value: string): string | null {
  const trimmed = value.trim();
  const quoted = /^(["'])(.*)\1$/.exec(trimmed);
  const name = (quoted ? quoted[2]! : trimmed).trim();
  return FAMILY.test(name) ? name : null;
}

type Scoped = { ok: true; text: string } | { ok: false; hook: string | null };

/** One compound: the data-kiosk test first, then the other tests in their order. */
function compound(text: string): { ok: true; part: string; rest: string } | { ok: false; hook: string | null } {
  let part: string | null = null;
  let twice = false;
  const rest: string[] = [];
  let at = 0;
  let ended = false;
  while (at < text.length) {
    if (ended) return { ok: false, hook: null };
    const tail = text.slice(at);
    const attribute = /^\[([a-z-]+)(?:=(?:"([a-z0-9-]*)"|'([a-z0-9-]*)'|([a-z0-9-]+)))?\]/.exec(tail);
    if (attribute) {
      const [whole, name, ...values] = attribute;
      const value = values.find((v) => v !== undefined);
      at += whole.length;
      if (name === 'data-kiosk') {
        if (part !== null || value === undefined) twice = true;
        part = value ?? '';
        continue;
      }
      if (!(name! in ATTRIBUTES)) return { ok: false, hook: null };
      const allowed = ATTRIBUTES[name!];
      if (allowed === null ? value !== undefined : value === undefined || !allowed!.includes(value)) return { ok: false, hook: null };
      rest.push(value === undefined ? `[${name}]` : `[${name}="${value}"]`);
      continue;
    }
    const element = /^::(before|after)/.exec(tail);
    if (element) {
      rest.push(element[0]);
      at += element[0].length;
      ended = true;
      continue;
    }
    const nth = /^:nth-child\(([^()]*)\)/.exec(tail);
    if (nth) {
      const argument = nth[1]!.replace(/\s+/g, '');
      if (!NTH.test(argument)) return { ok: false, hook: null };
      rest.push(`:nth-child(${argument})`);
      at += nth[0].length;
      continue;
    }
    const pseudo = /^:([a-z-]+)(?![a-z(-])/.exec(tail);
    if (pseudo && PSEUDO_CLASSES.includes(pseudo[1]!)) {
      rest.push(pseudo[0]);
      at += pseudo[0].length;
      continue;
    }
    return { ok: false, hook: null };
  }
  if (part === null || twice) return { ok: false, hook: null };
  if (!KIOSK_PARTS.some((p) => p === part)) return { ok: false, hook: part };
  return { ok: true, part, rest: rest.join('') };
}

function scopeSelector(selector: string, id: string): Scoped {
  // Spaces inside parentheses belong to the argument (nth-child), not to the descendant combinator.
  let depth = 0;
  let flat = '';
  for (const ch of selector.trim()) {
    if (ch === '(') depth++;
    if (ch === ')') depth = Math.max(0, depth - 1);
    if (depth > 0 && /\s/.test(ch)) continue;
    flat += ch;
  }
  const parts = flat.replace(/\s*>\s*/g, ' > ').trim().split(/\s+/).filter(Boolean);
  if (parts.length === 0 || parts.length > MAX_SELECTOR_PARTS) return { ok: false, hook: null };
  const written: string[] = [];
  let hook: string | null = null;
  let firstIsScreen = false;
  for (let i = 0; i < parts.length; i++) {
    const p = parts[i]!;
    if (p === '>') {
      if (i === 0 || i === parts.length - 1 || parts[i + 1] === '>') return { ok: false, hook: null };
      written.push('>');
      continue;
    }
    const read = compound(p);
    if (!read.ok) {
      if (read.hook === null) return read;
      hook ??= read.hook;
      continue;
    }
    if (i === 0 && read.part === 'screen') {
      firstIsScreen = true;
      written.push(`[data-kiosk="screen"][data-skin="${id}"]${read.rest}`);
    } else {
      written.push(`[data-kiosk="${read.part}"]${read.rest}`);
    }
  }
  if (hook !== null) return { ok: false, hook };
  const text = written.join(' ');
  return { ok: true, text: firstIsScreen ? text : `[data-kiosk="screen"][data-skin="${id}"] ${text}` };
}

type Context = {
  id: string;
  prefix: string;
  families: Map<string, string>;
  keyframes: Set<string>;
  files: string[];
  refusals: Refusal[];
};

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The declaration as written, or null when it is left out (its refusal recorded). */
function declaration(node: Declaration, ctx: Context, fontFace: boolean): string | null {
  const line = lineOf(node);
  const property = node.prop.toLowerCase();
  let value = node.value;
  const refuse = (refusal: Refusal) => {
    ctx.refusals.push({ ...refusal, line });
    return null;
  };
  if (REFUSED_PROPERTIES.includes(property) || !/^(--)?[a-z][a-z0-9-]*$/.test(property)) return refuse({ reason: 'css_property', property: node.prop });
  if (REFUSED_VALUES.some((pattern) => pattern.test(value))) return refuse({ reason: 'css_property', property: node.prop });
  if (property === 'content' && !/^(""|''|none|normal)$/i.test(value.trim())) return refuse({ reason: 'css_content' });

  const found: string[] = [];
  let leftOut = false;
  value = value.replace(/url\(\s*(?:"([^"]*)"|'([^']*)'|([^\s"'()]*))\s*\)/gi, (whole, dq?: string, sq?: string, bare?: string) => {
    const inside = (dq ?? sq ?? bare ?? '').trim();
    if (!isSkinPath(inside)) {
      if (!leftOut) refuse({ reason: 'css_url', url: cut(inside, 120) });
      leftOut = true;
      return whole;
    }
    found.push(inside);
    return `\u0000${found.length - 1}\u0000`;
  });
  if (leftOut) return null;
  if (/url\s*\(/i.test(value)) return refuse({ reason: 'css_url', url: cut(node.value, 120) });
  value = value.replace(/\u0000(\d+)\u0000/g, (_, n: string) => `url("${SKIN_FILE_SCHEME}${found[Number(n)]}")`);
  for (const file of found) if (!ctx.files.includes(file)) ctx.files.push(file);

  if (fontFace && property === 'font-family') {
    const name = familyName(value);
    if (name === null) return refuse({ reason: 'css_property', property: node.prop });
    value = `"${ctx.prefix}${name}"`;
  } else if (!fontFace && (property === 'font-family' || property === 'font')) {
    for (const [lower, spelled] of ctx.families) {
      const name = lower.split(/\s+/).map(escapeRegExp).join('\\s+');
      value = value.replace(new RegExp(`(^|[\\s,])(["']?)${name}\\2(?=$|[\\s,])`, 'gi'), (_, before: string) => `${before}"${ctx.prefix}${spelled}"`);
    }
  } else if (!fontFace && (property === 'animation' || property === 'animation-name')) {
    value = value.replace(/[A-Za-z0-9_-]+/g, (word) => (ctx.keyframes.has(word) ? ctx.prefix + word : word));
  }
  return `${property}: ${value}${node.important ? ' !important' : ''};`;
}

/** A rule's declarations; anything nested in it is refused. */
function body(node: Rule | AtRule, ctx: Context, fontFace: boolean): string[] {
  const out: string[] = [];
  for (const child of node.nodes ?? []) {
    if (child.type === 'comment') continue;
    if (child.type === 'decl') {
      const written = declaration(child, ctx, fontFace);
      if (written !== null) out.push(written);
    } else {
      const selector = child.type === 'rule' ? child.selector : `@${child.name}`;
      ctx.refusals.push({ reason: 'css_selector', selector: cut(selector, 120), line: lineOf(child) });
    }
  }
  return out;
}

function rule(node: Rule, ctx: Context): string | null {
  const scoped: string[] = [];
  let all = true;
  for (const selector of node.selectors) {
    const result = scopeSelector(selector, ctx.id);
    if (result.ok) scoped.push(result.text);
    else {
      all = false;
      ctx.refusals.push(
        result.hook !== null
          ? { reason: 'css_hook', hook: result.hook, line: lineOf(node) }
          : { reason: 'css_selector', selector: cut(selector.trim(), 120), line: lineOf(node) },
      );
    }
  }
  const declarations = body(node, ctx, false);
  if (!all) return null;
  return `${scoped.join(',\n')} {\n${declarations.map((d) => `  ${d}\n`).join('')}}`;
}

function topLevel(node: ChildNode, ctx: Context, inMedia: boolean): string | null {
  const line = lineOf(node);
  if (node.type === 'comment') return null;
  if (node.type === 'rule') return rule(node, ctx);
  if (node.type === 'decl') {
    ctx.refusals.push({ reason: 'css_property', property: node.prop, line });
    return null;
  }
  const name = node.name.toLowerCase();
  if (inMedia) {
    ctx.refusals.push({ reason: 'css_at_rule', name: cut(node.name, 40), line });
    return null;
  }
  if (name === 'keyframes') {
    const frames = node.params.trim();
    if (!ctx.keyframes.has(frames)) {
      ctx.refusals.push({ reason: 'css_at_rule', name: `keyframes ${cut(frames, 40)}`, line });
      return null;
    }
    const lines: string[] = [];
    for (const child of node.nodes ?? []) {
      if (child.type === 'comment') continue;
      if (child.type !== 'rule' || !child.selectors.every((s) => KEYFRAME_SELECTOR.test(s.trim()))) {
        const selector = child.type === 'rule' ? child.selector : child.type === 'atrule' ? `@${child.name}` : child.type === 'decl' ? child.prop : '';
        ctx.refusals.push({ reason: 'css_selector', selector: cut(selector, 120), line: lineOf(child) });
        continue;
      }
      lines.push(`  ${child.selectors.map((s) => s.trim()).join(', ')} { ${body(child, ctx, false).join(' ')} }`);
    }
    return `@keyframes ${ctx.prefix}${frames} {\n${lines.map((l) => `${l}\n`).join('')}}`;
  }
  if (name === 'media') {
    const condition = node.params.trim().toLowerCase();
    if (!MEDIA.test(condition)) {
      ctx.refusals.push({ reason: 'css_media', query: cut(node.params.trim(), 80), line });
      return null;
    }
    const inner = (node.nodes ?? []).map((child) => topLevel(child, ctx, true)).filter((t): t is string => t !== null);
    return `@media ${condition} {\n${inner.map((t) => `${t}\n`).join('')}}`;
  }
  if (name === 'font-face') {
    return `@font-face {\n${body(node, ctx, true).map((d) => `  ${d}\n`).join('')}}`;
  }
  ctx.refusals.push({ reason: 'css_at_rule', name: cut(node.name, 40), line });
  return null;
}

/** Checks a skin stylesheet and writes it confined to the screen wearing skin `id`. Never throws. */
export function scopeKioskSkinStylesheet(text: string, id: string, prefix = kioskSkinFontPrefix(id)): ScopedStylesheet {
  try {
    const bytes = new TextEncoder().encode(text).length;
    if (bytes > MAX_STYLESHEET_BYTES) return { ok: false, refusals: [{ reason: 'css_too_large', bytes, max: MAX_STYLESHEET_BYTES }], text: '' };
    const backslash = text.indexOf('\\');
    if (backslash >= 0) {
      const line = text.slice(0, backslash).split('\n').length;
      return { ok: false, refusals: [{ reason: 'css_escape', line }], text: '' };
    }
    let root;
    try {
      root = parse(text);
    } catch (error) {
      const found = isObject(error) ? error.line : undefined;
      const line = typeof found === 'number' ? found : null;
      return { ok: false, refusals: [{ reason: 'css_unreadable', line }], text: '' };
    }
    const ctx: Context = { id, prefix, families: new Map(), keyframes: new Set(), files: [], refusals: [] };
    root.walkAtRules((at) => {
      const name = at.name.toLowerCase();
      if (name === 'keyframes' && KEYFRAMES_NAME.test(at.params.trim())) ctx.keyframes.add(at.params.trim());
      if (name === 'font-face') {
        at.each((child) => {
          if (child.type === 'decl' && child.prop.toLowerCase() === 'font-family') {
            const family = familyName(child.value);
            if (family !== null) ctx.families.set(family.toLowerCase().replace(/\s+/g, ' '), family);
          }
        });
      }
    });
    const written = root.nodes.map((node) => topLevel(node, ctx, false)).filter((t): t is string => t !== null);
    const out = written.join('\n');
    if (ctx.refusals.length) return { ok: false, refusals: ctx.refusals, text: out };
    return { ok: true, css: { text: out }, files: ctx.files };
  } catch {
    return { ok: false, refusals: [{ reason: 'css_unreadable', line: null }], text: '' };
  }
}

/** Puts the look's file URLs into a scoped stylesheet; a file the look does not hold becomes none. */
export function placeKioskSkinFiles(css: string, files: Readonly<Record<string, string>>): string {
  return css.replace(/url\("kiosk-skin:([^"]*)"\)/g, (_, path: string) => {
    const url = Object.prototype.hasOwnProperty.call(files, path) ? files[path] : undefined;
    return url !== undefined && !url.includes('"') ? `url("${url}")` : 'none';
  });
}

/**
 * The stylesheet a look wears: the designer's file read back from its data URI as strict UTF-8,
 * checked and scoped again, its files put in. A stylesheet that fails is left off, with a warning.
 */
export function prepareSkinCss(skin: { id: string; stylesheet: string | null }, files: Readonly<Record<string, string>>): string | null {
  if (skin.stylesheet === null) return null;
  const uri = files[skin.stylesheet];
  const bytes = uri ? dataUriBytes(uri) : null;
  const text = bytes ? strictUtf8(bytes) : null;
  const scoped = text === null ? null : scopeKioskSkinStylesheet(text, skin.id);
  if (!scoped?.ok) {
    console.warn('kiosk skin: the stylesheet is not applied', scoped ? scoped.refusals : [{ reason: 'css_unreadable', line: null }]);
    return null;
  }
  return placeKioskSkinFiles(scoped.css.text, files);
}

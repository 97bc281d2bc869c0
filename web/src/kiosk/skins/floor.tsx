// The floor check: a look worn on the real kiosk parts in a frame of this page that nobody sees,
// walked the way a guest orders through a sample menu, and measured as the web view laid it out.
// A skin can pass every static rule and still hide the confirm button or shrink a target.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

import { useT } from '../../i18n/react';
import { readCatalogDocument } from '../../order/catalog/catalog';
import type { Refusal } from '../../skin/manifest';
import { builtInLook, type KioskSkinLook } from '../look';
import type { BasketLine } from '../menu';
import { KioskLanguagePicker, KioskOrdering } from '../KioskOrdering';
import { KioskFrame, KioskSkinScreen } from '../KioskSkinScreen';
import { contrastRatio } from './package';

const SIZES: [number, number][] = [[1080, 1920], [1920, 1080]];
const PAUSE_MS = 320;
const TARGET = 44;
const MIN_TEXT = 14;
const VISIBLE = 0.8;

const FLOOR_MENU = readCatalogDocument({
  brands: [{
    brand: 'floor',
    sections: [
      {
        id: 'mains', title: { 'en-US': 'Mains' },
        items: [
          {
            id: 'dish', name: { 'en-US': 'A dish with a rather long name to wrap' }, description: { 'en-US': 'What it is made of.' }, priceMinor: 1850,
            allergens: ['gluten', 'milk', 'egg'],
            modifications: [{ slug: 'size', label: 'Size', type: 'choose-one', required: true, options: [{ slug: 'regular', label: 'Regular' }, { slug: 'large', label: 'Large', priceDeltaMinor: 400 }] }],
          },
          { id: 'gone', name: { 'en-US': 'Sold out today' }, priceMinor: 900, inStock: false, allergens: ['nut'] },
          { id: 'plain', name: { 'en-US': 'Plain' }, priceMinor: 600 },
        ],
      },
      { id: 'drinks', title: { 'en-US': 'Drinks' }, items: [{ id: 'water', name: { 'en-US': 'Water' }, priceMinor: 300 }] },
    ],
  }],
});
const LANGUAGES = ['en-US', 'ka-GE'];
const MENU = { hidden: { categories: [], items: [] }, featured: [], suggestions: [], collections: [], collectionsOnly: false };

const REQUIRED: [string, string[]][] = [
  ['idle', ['language-picker', 'language']],
  ['order-type', ['order-type-choice']],
  ['catalog', ['header', 'start-over', 'category-grid', 'category-tile', 'basket']],
  ['category', ['item-grid', 'item-tile', 'item-name', 'item-price']],
  ['sheet', ['sheet', 'sheet-title', 'sheet-add']],
  ['cart', ['cart', 'cart-line', 'cart-total', 'confirm']],
];
const TEXT_PARTS = ['language', 'order-type-choice', 'start-over', 'item-name', 'item-price', 'sheet-title', 'sheet-add', 'basket-review', 'cart-total', 'confirm', 'idle-line'];
const MARKS: [string, string][] = [['allergen-chip', 'allergen marks'], ['status-badge', 'status badges']];

type Counts = Record<string, Record<string, number>>;

/** The kiosk screen's own parts, driven by presses: the welcome screen, then the order. */
function FloorScreen({ look, theme }: { look: KioskSkinLook; theme: 'light' | 'dark' }) {
  const { t } = useT();
  const [ordering, setOrdering] = useState(false);
  const [orderType, setOrderType] = useState<'dine_in' | 'take_away' | null>(null);
  const [cart, setCart] = useState<BasketLine[]>([]);
  const keys = { n: 0 };
  const phase = !ordering ? 'idle' : orderType === null ? 'order-type' : 'catalog';
  return (
    <KioskSkinScreen look={look} phase={phase} theme={theme}>
      {(parts) =>
        !ordering ? (
          <KioskFrame line={t('corvanto.kiosk.order_here')} parts={parts} saver={null} request="still">
            <h2>{t('corvanto.kiosk.choose_language')}</h2>
            <KioskLanguagePicker languages={LANGUAGES} current={null} onPick={() => setOrdering(true)} />
          </KioskFrame>
        ) : (
          <KioskOrdering
            catalog={FLOOR_MENU}
            tag="en-US"
            base="en-US"
            languages={LANGUAGES}
            orderTypes={['dine_in', 'take_away']}
            orderType={orderType}
            cart={cart}
            charges={[]}
            packagingOn={false}
            menu={MENU}
            tileSize="large"
            imageFor={() => null}
            placing={false}
            clock={{ weekday: 0, minute: 720 }}
            orderingBackground={parts.slots.orderingBackground}
            categoryFallback={parts.slots.categoryFallback}
            onLanguage={() => undefined}
            onOrderType={setOrderType}
            onCart={setCart}
            onConfirm={() => undefined}
            onStartOver={() => undefined}
            newKey={() => `floor-${++keys.n}`}
          />
        )
      }
    </KioskSkinScreen>
  );
}

const settle = () => new Promise<void>((resolve) => setTimeout(() => requestAnimationFrame(() => resolve()), PAUSE_MS));

/** The colour's channels and alpha, from the computed rgb() or rgba() form; null for anything else. */
export function readColour(text: string): { r: number; g: number; b: number; a: number } | null {
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+)(%)?)?\s*\)$/.exec(text.trim());
  if (!m) return null;
  const channel = (v: string) => Math.min(255, Math.max(0, Math.round(Number(v))));
  const a = m[4] === undefined ? 1 : m[5] ? Number(m[4]) / 100 : Number(m[4]);
  return { r: channel(m[1]!), g: channel(m[2]!), b: channel(m[3]!), a };
}
const hex = (c: { r: number; g: number; b: number }) => `#${[c.r, c.g, c.b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/** How much of the element shows within the screen part, 0 to 1. */
export function visibleFraction(element: Element, screen: Element): number {
  const own = element.getBoundingClientRect();
  const area = own.width * own.height;
  if (area <= 0) return 0;
  let box = { left: own.left, top: own.top, right: own.right, bottom: own.bottom };
  let opacity = 1;
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility !== 'visible') return 0;
    opacity *= Number(style.opacity);
    if (node !== element && (node === screen || style.overflowX !== 'visible' || style.overflowY !== 'visible')) {
      const clip = node.getBoundingClientRect();
      box = { left: Math.max(box.left, clip.left), top: Math.max(box.top, clip.top), right: Math.min(box.right, clip.right), bottom: Math.min(box.bottom, clip.bottom) };
    }
    if (node === screen) break;
  }
  if (opacity < 0.5) return 0;
  return (Math.max(0, box.right - box.left) * Math.max(0, box.bottom - box.top)) / area;
}

function behind(element: Element, screen: Element): string | null {
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.backgroundImage && style.backgroundImage !== 'none') return null;
    const colour = readColour(style.backgroundColor);
    if (colour && colour.a >= 0.99) return hex(colour);
    if (colour && colour.a > 0.01) return null;
    if (node === screen) break;
  }
  return null;
}

const labelOf = (el: Element) => el.getAttribute('data-kiosk') ?? (el.getAttribute('aria-label') || (el.textContent ?? '').replace(/\s+/g, ' ').trim()).slice(0, 40);
const cutDown = (n: number) => (Math.floor(n * 100) / 100).toFixed(2);

function measure(screen: Element, state: string, baseline: Counts | null, counts: Counts): Refusal[] {
  const found: Refusal[] = [];
  const fail = (check: string, part: string, measure: string) => found.push({ reason: 'floor', check, state, part, measure });
  for (const target of screen.querySelectorAll('button, [role="button"], a[href]')) {
    if (visibleFraction(target, screen) <= 0) continue;
    const { width, height } = target.getBoundingClientRect();
    if (width + 0.5 < TARGET || height + 0.5 < TARGET) fail('target_small', labelOf(target), `${Math.round(width)} × ${Math.round(height)}`);
  }
  for (const part of REQUIRED.find(([s]) => s === state)?.[1] ?? []) {
    const all = [...screen.querySelectorAll(`[data-kiosk="${part}"]`)];
    if (!all.length) fail('part_missing', part, '0');
    else {
      const hidden = all.filter((el) => visibleFraction(el, screen) < VISIBLE).length;
      if (hidden > 0) fail('part_hidden', part, `${hidden} of ${all.length}`);
    }
  }
  for (const part of TEXT_PARTS) {
    for (const el of screen.querySelectorAll(`[data-kiosk="${part}"]`)) {
      if (visibleFraction(el, screen) < VISIBLE) continue;
      const style = getComputedStyle(el);
      const size = parseFloat(style.fontSize);
      if (size + 0.01 < MIN_TEXT) {
        fail('text_small', part, `${size.toFixed(1)} px`);
        break;
      }
      const ink = readColour(style.color);
      const ground = behind(el, screen);
      if (ink && ink.a >= 0.99 && ground) {
        const ratio = contrastRatio(hex(ink), ground);
        if (ratio < (size >= 24 ? 3 : 4.5)) {
          fail('text_contrast', part, `${cutDown(ratio)}:1`);
          break;
        }
      }
    }
  }
  counts[state] = {};
  for (const [slot, name] of MARKS) {
    const seen = [...screen.querySelectorAll(`[data-slot="${slot}"]`)].filter((el) => visibleFraction(el, screen) >= VISIBLE).length;
    counts[state]![slot] = seen;
    const wanted = baseline?.[state]?.[slot];
    if (wanted !== undefined && seen < wanted) fail('marks_lost', name, `${seen} of ${wanted}`);
  }
  return found;
}

async function walk(look: KioskSkinLook, theme: 'light' | 'dark', [width, height]: [number, number], baseline: Counts | null): Promise<{ failures: Refusal[]; counts: Counts }> {
  const frame = document.createElement('div');
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('inert', '');
  Object.assign(frame.style, {
    position: 'fixed', top: '0', left: '0', width: `${width}px`, height: `${height}px`, opacity: '0', pointerEvents: 'none',
    zIndex: '-2147483647', overflow: 'hidden', contain: 'strict',
  });
  frame.style.setProperty('--kiosk-dialog-max-height', `calc(${height}px - 2rem)`);
  document.body.appendChild(frame);
  const root = createRoot(frame);
  const failures: Refusal[] = [];
  const counts: Counts = {};
  try {
    flushSync(() => root.render(<FloorScreen look={look} theme={theme} />));
    await document.fonts?.ready;
    await settle();
    const press = (selector: string) => {
      const el = frame.querySelector<HTMLElement>(selector);
      if (!el) return false;
      el.click();
      return true;
    };
    const steps: [string, () => Promise<boolean>][] = [
      ['idle', async () => true],
      ['order-type', async () => press('[data-kiosk="language"]')],
      ['catalog', async () => press('[data-kiosk="order-type-choice"]')],
      ['category', async () => press('[data-kiosk="category-tile"]')],
      ['sheet', async () => press('[data-kiosk="item-tile"][data-state="available"]')],
      ['cart', async () => {
        if (!press('[data-kiosk="sheet-add"]')) return false;
        await settle();
        press('[data-kiosk="basket-review"]');
        return true;
      }],
    ];
    for (const [state, step] of steps) {
      if (!(await step())) break;
      await settle();
      const screen = frame.querySelector('[data-kiosk="screen"]');
      if (!screen) break;
      failures.push(...measure(screen, state, baseline, counts));
    }
  } finally {
    root.unmount();
    frame.remove();
  }
  return { failures, counts };
}

/** Every failure of the look on the laid-out screen, the first of each check and part only; none when it passes. */
export async function runFloorCheck(look: KioskSkinLook): Promise<Refusal[]> {
  const all: Refusal[] = [];
  const first = look.skin.themes[0] ?? 'light';
  for (const size of SIZES) {
    const baseline = await walk(builtInLook, first, size, null);
    for (const theme of look.skin.themes) {
      const { failures } = await walk(look, theme, size, baseline.counts);
      for (const f of failures) all.push({ ...f, size: `${size[0]} × ${size[1]}`, theme });
    }
  }
  const seen = new Set<string>();
  return all.filter((f) => {
    const key = `${String(f.check)}\u0000${String(f.part)}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

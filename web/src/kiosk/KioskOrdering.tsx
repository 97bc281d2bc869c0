// The panel on which a guest builds an order: the order-type question, the catalog, the item
// sheet, the basket, the upsell question and the language screen. It holds no order: the basket,
// the language and the order type belong to its owner (the kiosk screen or the preview).
import { useId, useMemo, useRef, useState, type ReactNode } from 'react';

import { formatMoney } from '../format/money';
import { useT } from '../i18n/react';
import type { CatalogBrand, CatalogItem, LocalText, ModifierGroup } from '../order/catalog/catalog';
import { sellingState } from '../order/catalog/selling-hours';
import { ConfirmButton } from '../ui/ConfirmButton';
import { kioskLanguageName } from './languages';
import {
  addToBasket, basketCount, isIncluded, itemKey, itemsTotal, kioskCategories, kioskPicks, kioskSuggestion, kioskText, lookupOf,
  modifierLines, packagingLinesFor, setBasketQty, startingSelection, toggleOption, unitPrice,
  type BasketLine, type KioskCategory, type KioskMenu, type KioskPick,
} from './menu';

export type KioskOrderType = 'dine_in' | 'take_away';
export type KioskCharge = { id: string; label: string; kind: 'charge' | 'discount'; basis: string; percentBp?: number; amountMinor?: number; channels: string[] };

export type KioskOrderingProps = {
  catalog: readonly CatalogBrand[];
  tag: string;
  base: string;
  languages: readonly string[];
  orderTypes: readonly KioskOrderType[];
  orderType: KioskOrderType | null;
  cart: readonly BasketLine[];
  charges: readonly KioskCharge[];
  packagingOn: boolean;
  menu: KioskMenu;
  tileSize: 'large' | 'compact';
  imageFor: (url: string) => string | null;
  placing: boolean;
  clock: { weekday: number; minute: number };
  orderingBackground?: string;
  categoryFallback?: string;
  onLanguage: (tag: string) => void;
  onOrderType: (type: KioskOrderType | null) => void;
  onCart: (cart: BasketLine[]) => void;
  onConfirm: () => void;
  onStartOver: () => void;
  newKey: () => string;
};

type Sheet = { brand: string; item: CatalogItem; fromQuestion: 'checkout' | 'after_add' | null };
type Cover = 'none' | 'basket' | 'language' | { question: 'checkout' | 'after_add'; picks: KioskPick[]; title: string };

const channelOf = (type: KioskOrderType) => (type === 'dine_in' ? 'dine_in' : 'takeaway');
const hhmm = (m: number) => `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;

export function KioskOrdering(props: KioskOrderingProps) {
  const { t } = useT();
  const { catalog, tag, base, orderTypes, orderType, cart, menu, clock } = props;
  const [category, setCategory] = useState<string | null>(null);
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [cover, setCover] = useState<Cover>('none');
  const asked = useRef({ checkout: false, after_add: false });
  const main = useRef<HTMLDivElement | null>(null);
  const name = (text: LocalText | null | undefined) => kioskText(text, tag, base);
  const lookup = useMemo(() => lookupOf(catalog), [catalog]);
  const categories = useMemo(() => kioskCategories(catalog, menu), [catalog, menu]);
  const picks = useMemo(() => kioskPicks(catalog, menu), [catalog, menu]);
  const anyAllergens = useMemo(() => [...lookupAll(catalog)].some((i) => i.allergens.length > 0), [catalog]);
  const packaging = orderType === 'take_away' && props.packagingOn ? packagingLinesFor(cart, lookup) : [];
  const total = itemsTotal(cart, lookup, packaging);
  const count = basketCount(cart);

  if (orderTypes.length > 1 && orderType === null) {
    return (
      <div className="kiosk-panel kiosk-order-type" data-kiosk="order-type">
        <h1>{t('corvanto.kiosk.order_type_question')}</h1>
        <div className="kiosk-order-type__choices">
          {orderTypes.map((type) => (
            <button key={type} type="button" className="kiosk-choice" data-kiosk="order-type-choice" onClick={() => props.onOrderType(type)}>
              {t(type === 'dine_in' ? 'corvanto.kiosk.eat_in' : 'corvanto.kiosk.take_away')}
            </button>
          ))}
        </div>
      </div>
    );
  }

  const open = (next: string | null) => {
    setCategory(next);
    main.current?.scrollTo?.({ top: 0 });
  };
  const ask = (timing: 'checkout' | 'after_add', basket: readonly BasketLine[], added: BasketLine | null): boolean => {
    if (asked.current[timing]) return false;
    const found = kioskSuggestion(catalog, menu, timing, basket, added, clock);
    if (!found) return false;
    asked.current[timing] = true;
    setCover({ question: timing, picks: found.picks, title: name(found.rule.title) || t('corvanto.kiosk.suggest_title') });
    return true;
  };
  const added = (line: BasketLine, selection: Record<string, string[]>, qty: number, from: Sheet) => {
    const next = addToBasket(cart, line.brand, line.itemId, selection, qty, props.newKey);
    props.onCart(next);
    setSheet(null);
    if (from.fromQuestion === 'checkout') return setCover('basket');
    if (from.fromQuestion === 'after_add') return setCover('none');
    const line2 = next.find((l) => l.brand === line.brand && l.itemId === line.itemId) ?? null;
    ask('after_add', next, line2);
  };
  const confirm = () => {
    if (ask('checkout', cart, null)) return;
    props.onConfirm();
  };
  const tile = (brand: string, item: CatalogItem) => <ItemTile key={itemKey(brand, item.id)} item={item} name={name(item.name)} clock={clock} imageFor={props.imageFor} onOpen={() => setSheet({ brand, item, fromQuestion: null })} />;
  const shown = category ? categories.find((c) => c.key === category) ?? null : null;

  return (
    <div className="kiosk-panel kiosk-ordering" style={props.orderingBackground ? { backgroundImage: `linear-gradient(color-mix(in srgb, var(--color-app-bg) 85%, transparent), color-mix(in srgb, var(--color-app-bg) 85%, transparent)), url("${props.orderingBackground}")` } : undefined}>
      <header className="kiosk-header" data-kiosk="header">
        <h1 className="kiosk-header__title">{t('corvanto.kiosk.what_would_you_like')}</h1>
        {props.languages.length > 1 ? (
          <button type="button" className="kiosk-button kiosk-button--quiet" onClick={() => setCover('language')}>{kioskLanguageName(tag)}</button>
        ) : null}
        {orderTypes.length > 1 && orderType ? (
          <button type="button" className="kiosk-button kiosk-button--quiet" onClick={() => props.onOrderType(null)}>
            {t(orderType === 'dine_in' ? 'corvanto.kiosk.eat_in' : 'corvanto.kiosk.take_away')}
          </button>
        ) : null}
        <span data-kiosk="start-over">
          {cart.length > 0 ? (
            <ConfirmButton className="kiosk-button kiosk-button--quiet" confirmLabel={t('corvanto.kiosk.clear_my_order')} onConfirm={props.onStartOver} disabled={props.placing}>
              {t('corvanto.kiosk.start_over')}
            </ConfirmButton>
          ) : (
            <button type="button" className="kiosk-button kiosk-button--quiet" onClick={props.onStartOver}>{t('corvanto.kiosk.start_over')}</button>
          )}
        </span>
      </header>
      {categories.length > 0 ? (
        <nav className="kiosk-category-nav" data-kiosk="category-nav">
          <button type="button" className="kiosk-category-link" data-kiosk="category-link" aria-pressed={category === null} onClick={() => open(null)}>{t('corvanto.kiosk.all_categories')}</button>
          {categories.map((c) => (
            <button key={c.key} type="button" className="kiosk-category-link" data-kiosk="category-link" aria-pressed={category === c.key} onClick={() => open(c.key)}>
              <CategoryPicture category={c} imageFor={props.imageFor} fallback={props.categoryFallback} />
              {name(c.title)}
            </button>
          ))}
        </nav>
      ) : null}
      <div className={`kiosk-main kiosk-main--${props.tileSize}`} ref={main}>
        {shown ? (
          <section>
            <button type="button" className="kiosk-button kiosk-button--quiet" onClick={() => open(null)}>{t('corvanto.kiosk.all_categories')}</button>
            <h2>{name(shown.title)}</h2>
            {shown.picks ? (
              <div className="kiosk-item-grid" data-kiosk="item-grid">{shown.picks.map((p) => tile(p.brand, p.item))}</div>
            ) : (
              shown.groups.map((g) => (
                <div key={g.id}>
                  {g.title !== null ? <h3>{name(g.title)}</h3> : null}
                  <div className="kiosk-item-grid" data-kiosk="item-grid">{g.items.map((item) => tile(shown.brand, item))}</div>
                </div>
              ))
            )}
            {shown.withheld > 0 ? <p className="kiosk-note">{t('corvanto.kiosk.counter_only_items')}</p> : null}
          </section>
        ) : (
          <>
            {picks.length > 0 ? (
              <section data-kiosk="picks">
                <h2>{t('corvanto.kiosk.our_picks')}</h2>
                <div className="kiosk-item-grid" data-kiosk="item-grid">{picks.map((p) => tile(p.brand, p.item))}</div>
              </section>
            ) : null}
            <h2>{t('corvanto.kiosk.what_would_you_like')}</h2>
            {categories.length === 0 ? (
              <p className="kiosk-note">{t('corvanto.kiosk.nothing_to_order')}</p>
            ) : (
              <div className="kiosk-category-grid" data-kiosk="category-grid">
                {categories.map((c) => (
                  <button key={c.key} type="button" className="kiosk-category-tile" data-kiosk="category-tile" onClick={() => open(c.key)}>
                    <CategoryPicture category={c} imageFor={props.imageFor} fallback={props.categoryFallback} />
                    <span>{name(c.title)}</span>
                  </button>
                ))}
              </div>
            )}
          </>
        )}
      </div>
      <footer className="kiosk-basket" data-kiosk="basket">
        {cart.length === 0 ? (
          <p>{t('corvanto.kiosk.basket_empty')}</p>
        ) : (
          <>
            <span>{t('corvanto.kiosk.item_count', { count })}</span>
            <span>{t('corvanto.kiosk.items')} {formatMoney(total)}</span>
            <button type="button" className="kiosk-button kiosk-button--primary" data-kiosk="basket-review" onClick={() => setCover('basket')}>{t('corvanto.kiosk.review_order')}</button>
          </>
        )}
      </footer>
      {cover === 'basket' ? (
        <Covering>
          <BasketReview {...props} name={name} lookup={lookup} packaging={packaging} total={total} onBack={() => setCover('none')} onConfirm={confirm} />
        </Covering>
      ) : null}
      {cover === 'language' ? (
        <Covering>
          <div className="kiosk-sheet">
            <h2>{t('corvanto.kiosk.choose_language')}</h2>
            <KioskLanguagePicker languages={props.languages} current={tag} onPick={(picked) => { setCover('none'); props.onLanguage(picked); }} />
            <button type="button" className="kiosk-button" onClick={() => setCover('none')}>{t('corvanto.kiosk.back')}</button>
          </div>
        </Covering>
      ) : null}
      {typeof cover === 'object' ? (
        <Covering>
          <div className="kiosk-sheet" data-kiosk="suggestion">
            <h2>{cover.title}</h2>
            <p>{t('corvanto.kiosk.suggest_hint')}</p>
            <div className="kiosk-item-grid" data-kiosk="item-grid">
              {cover.picks.map((p) => (
                <ItemTile key={itemKey(p.brand, p.item.id)} item={p.item} name={name(p.item.name)} clock={clock} imageFor={props.imageFor} onOpen={() => setSheet({ brand: p.brand, item: p.item, fromQuestion: cover.question })} />
              ))}
            </div>
            <div className="kiosk-row">
              <button type="button" className="kiosk-button" onClick={() => setCover(cover.question === 'checkout' ? 'basket' : 'none')}>{t('corvanto.kiosk.back')}</button>
              {cover.question === 'checkout' ? (
                <button type="button" className="kiosk-button kiosk-button--primary" disabled={props.placing} onClick={props.onConfirm}>{t('corvanto.kiosk.no_thanks_place')}</button>
              ) : (
                <button type="button" className="kiosk-button kiosk-button--primary" onClick={() => setCover('none')}>{t('corvanto.kiosk.continue_ordering')}</button>
              )}
            </div>
          </div>
        </Covering>
      ) : null}
      {sheet ? (
        <Covering>
          <ItemSheet
            sheet={sheet}
            name={name}
            anyAllergens={anyAllergens}
            onBack={() => {
              setSheet(null);
              if (sheet.fromQuestion === 'checkout') setCover('basket');
            }}
            onAdd={(selection, qty) => added({ key: '', brand: sheet.brand, itemId: sheet.item.id, selection, qty }, selection, qty, sheet)}
          />
        </Covering>
      ) : null}
    </div>
  );
}

function* lookupAll(catalog: readonly CatalogBrand[]): Generator<CatalogItem> {
  for (const b of catalog) {
    const walk = function* (sections: CatalogBrand['sections']): Generator<CatalogItem> {
      for (const s of sections) {
        yield* s.items;
        yield* walk(s.sections);
      }
    };
    yield* walk(b.sections);
  }
}

function Covering({ children }: { children: ReactNode }) {
  return <div className="kiosk-cover" role="dialog" aria-modal="true">{children}</div>;
}

function CategoryPicture({ category, imageFor, fallback }: { category: KioskCategory; imageFor: (url: string) => string | null; fallback: string | undefined }) {
  const src = (category.imageUrl ? imageFor(category.imageUrl) : null) ?? fallback ?? null;
  return src ? <img className="kiosk-category-picture" src={src} alt="" /> : null;
}

function ItemTile({ item, name, clock, imageFor, onOpen }: { item: CatalogItem; name: string; clock: { weekday: number; minute: number }; imageFor: (url: string) => string | null; onOpen: () => void }) {
  const { t } = useT();
  const selling = sellingState(item.sellingHours, clock.weekday, clock.minute);
  const available = item.inStock && selling.sells;
  const src = item.imageUrl ? imageFor(item.imageUrl) : null;
  const id = useId();
  const state = !item.inStock ? t('corvanto.kiosk.sold_out') : !selling.sells ? (selling.fromMinute !== null ? t('corvanto.kiosk.from_time', { time: hhmm(selling.fromMinute) }) : t('corvanto.kiosk.not_sold_now')) : null;
  return (
    <button type="button" className="kiosk-item-tile" data-kiosk="item-tile" data-state={available ? 'available' : 'sold-out'} disabled={!available} onClick={onOpen} aria-labelledby={`${id}-name`} aria-describedby={`${id}-price`}>
      <span className="kiosk-item-photo" data-kiosk="item-photo">
        {src ? <img src={src} alt="" /> : item.imageUrl ? <span className="kiosk-visually-hidden">{t('corvanto.kiosk.photo_unavailable')}</span> : null}
      </span>
      <span className="kiosk-item-name" data-kiosk="item-name" id={`${id}-name`}>{name || item.id}</span>
      <span className="kiosk-item-price" data-kiosk="item-price" data-slot={state ? 'status-badge' : undefined} id={`${id}-price`}>{state ?? `${formatMoney(item.priceMinor)} +`}</span>
      {item.allergens.length > 0 ? (
        <span className="kiosk-allergens" data-slot="allergen-chip">{item.allergens.slice(0, 4).join(' · ')}{item.allergens.length > 4 ? ` +${item.allergens.length - 4}` : ''}</span>
      ) : null}
    </button>
  );
}

function signed(minor: number) {
  return minor > 0 ? `+${formatMoney(minor)}` : `−${formatMoney(-minor)}`;
}

function ItemSheet({ sheet, name, anyAllergens, onBack, onAdd }: { sheet: Sheet; name: (t: LocalText | null | undefined) => string; anyAllergens: boolean; onBack: () => void; onAdd: (selection: Record<string, string[]>, qty: number) => void }) {
  const { t } = useT();
  const { item } = sheet;
  const [selection, setSelection] = useState(() => startingSelection(item.modifications));
  const [qty, setQty] = useState(1);
  const optionText = (g: ModifierGroup, slug: string, label: LocalText, delta: number, chosen: boolean) => {
    if (isIncluded(g, slug) && !chosen) return `${t('corvanto.order.no_prefix')} ${name(label)}${delta !== 0 ? ` ${signed(delta)}` : ''}`;
    return `${name(label)}${!isIncluded(g, slug) && delta !== 0 ? ` ${signed(delta)}` : ''}`;
  };
  return (
    <div className="kiosk-sheet" data-kiosk="sheet">
      <h2 data-kiosk="sheet-title">{name(item.name) || item.id}</h2>
      {item.modifications.map((g) => (
        <fieldset key={g.slug} className="kiosk-option-group" data-kiosk="option-group">
          <legend>
            {name(g.label)} — {t(g.type === 'choose-one' ? 'corvanto.kiosk.choose_one' : 'corvanto.kiosk.choose_any')}
            {g.options.some((o) => isIncluded(g, o.slug)) ? ` · ${t('corvanto.kiosk.tap_to_leave_out')}` : ''}
          </legend>
          {g.options.map((o) => {
            const chosen = (selection[g.slug] ?? []).includes(o.slug);
            const warn = isIncluded(g, o.slug) && !chosen;
            return (
              <button key={o.slug} type="button" className={`kiosk-option${warn ? ' kiosk-option--left-out' : ''}`} data-kiosk="option" aria-pressed={chosen} onClick={() => setSelection(toggleOption(selection, g, o.slug))}>
                {optionText(g, o.slug, o.label, o.priceDeltaMinor, chosen)}
              </button>
            );
          })}
        </fieldset>
      ))}
      <div className="kiosk-row">
        <button type="button" className="kiosk-button" aria-label={t('corvanto.kiosk.one_less')} disabled={qty <= 1} onClick={() => setQty(qty - 1)}>−</button>
        <span className="kiosk-qty">{qty}</span>
        <button type="button" className="kiosk-button" aria-label={t('corvanto.kiosk.one_more')} disabled={qty >= 99} onClick={() => setQty(qty + 1)}>+</button>
      </div>
      {item.allergens.length > 0 ? (
        <p>{t('corvanto.kiosk.allergens')}: {item.allergens.join(', ')}</p>
      ) : anyAllergens ? (
        <p>{t('corvanto.kiosk.ask_allergens')}</p>
      ) : null}
      <div className="kiosk-row">
        <button type="button" className="kiosk-button" onClick={onBack}>{t('corvanto.kiosk.back')}</button>
        <button type="button" className="kiosk-button kiosk-button--primary" data-kiosk="sheet-add" onClick={() => onAdd(selection, qty)}>
          {t('corvanto.kiosk.add_to_order', { amount: formatMoney(unitPrice(item, selection) * qty) })}
        </button>
      </div>
    </div>
  );
}

function chargeDetail(charge: KioskCharge, t: (k: string, v?: Record<string, unknown>) => string): string | null {
  if (charge.basis === 'percent' && charge.percentBp !== undefined) return t('corvanto.kiosk.charge_percent', { rate: charge.percentBp / 100 });
  if (charge.basis === 'per_guest' && charge.amountMinor !== undefined) return `${formatMoney(charge.amountMinor)} × ${t('corvanto.kiosk.guest_count', { count: 1 })}`;
  if (charge.basis === 'per_order') return t('corvanto.kiosk.per_order');
  return null;
}

function BasketReview(props: KioskOrderingProps & { name: (t: LocalText | null | undefined) => string; lookup: ReturnType<typeof lookupOf>; packaging: ReturnType<typeof packagingLinesFor>; total: number; onBack: () => void; onConfirm: () => void }) {
  const { t } = useT();
  const { cart, lookup, name, orderType } = props;
  const charges = orderType ? props.charges.filter((c) => c.channels.includes(channelOf(orderType))) : [];
  return (
    <div className="kiosk-sheet kiosk-cart" data-kiosk="cart">
      <h2>{t('corvanto.kiosk.your_order')}</h2>
      <ul className="kiosk-cart__lines">
        {cart.map((line) => {
          const item = lookup(line.brand, line.itemId);
          if (!item) return null;
          const mods = modifierLines(item.modifications, line.selection, name);
          return (
            <li key={line.key} className="kiosk-cart__line" data-kiosk="cart-line">
              <span className="kiosk-cart__name">
                {name(item.name) || item.id}
                {mods.map((m) => (
                  <small key={`${m.groupId}/${m.modifierId}`}>{m.kind === 'remove' ? `${t('corvanto.order.no_prefix')} ${m.name}` : `+ ${m.name}`}</small>
                ))}
              </span>
              <button type="button" className="kiosk-button" aria-label={t('corvanto.kiosk.one_less')} disabled={props.placing} onClick={() => props.onCart(setBasketQty(cart, line.key, line.qty - 1))}>−</button>
              <span className="kiosk-qty">{line.qty}</span>
              <button type="button" className="kiosk-button" aria-label={t('corvanto.kiosk.one_more')} disabled={props.placing || line.qty >= 99} onClick={() => props.onCart(setBasketQty(cart, line.key, line.qty + 1))}>+</button>
              <span className="kiosk-cart__amount">{formatMoney(unitPrice(item, line.selection) * line.qty)}</span>
            </li>
          );
        })}
        {props.packaging.map((p) => {
          const box = lookup(p.brand, p.item);
          if (!box) return null;
          return (
            <li key={itemKey(p.brand, p.item)} className="kiosk-cart__line" data-kiosk="cart-line">
              <span className="kiosk-cart__name">
                {`${p.qty} × ${name(box.name) || box.id}`}
                <small>{t('corvanto.kiosk.packaging')}</small>
              </span>
              <span className="kiosk-cart__amount">{formatMoney(box.priceMinor * p.qty)}</span>
            </li>
          );
        })}
      </ul>
      {charges.length > 0 ? (
        <div className="kiosk-cart__charges">
          {charges.map((c) => {
            const detail = chargeDetail(c, t);
            return <p key={c.id}>{`${c.kind === 'discount' ? '− ' : ''}${c.label}${detail ? ` · ${detail}` : ''}`}</p>;
          })}
          <p>{t('corvanto.kiosk.charges_later')}</p>
        </div>
      ) : null}
      <p className="kiosk-cart__total" data-kiosk="cart-total">{t('corvanto.kiosk.items')} {formatMoney(props.total)}</p>
      <div className="kiosk-row">
        <button type="button" className="kiosk-button" onClick={props.onBack}>{t('corvanto.kiosk.back_to_order')}</button>
        <button type="button" className="kiosk-button kiosk-button--primary" data-kiosk="confirm" disabled={props.placing || cart.length === 0} onClick={props.onConfirm}>
          {props.placing ? t('corvanto.kiosk.sending') : t('corvanto.kiosk.confirm_order')}
        </button>
      </div>
    </div>
  );
}

/** One button per language, the current one marked, each in its own name. */
export function KioskLanguagePicker({ languages, current, onPick }: { languages: readonly string[]; current: string | null; onPick: (tag: string) => void }) {
  return (
    <div className="kiosk-language-picker" data-kiosk="language-picker">
      {languages.map((tag) => (
        <button key={tag} type="button" className="kiosk-button" data-kiosk="language" aria-pressed={tag === current} lang={tag} onClick={() => onPick(tag)}>
          {kioskLanguageName(tag)}
        </button>
      ))}
    </div>
  );
}

// The one screen of a kiosk device: the welcome, the guest's ordering, the placing of the order on
// the master as the kiosk, the number screen, and the closed, counter and refused screens. Nothing
// of a visit is stored: a restart begins at the welcome.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { kioskSlipOps } from '../documents/slips';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { KioskPauseView, OrderView } from '../generated/records';
import { fixedT, i18next, languageDirection, venueLanguage } from '../i18n/i18n';
import { languages as interfaceLanguages } from '../i18n/languages';
import { LanguageScope, useT } from '../i18n/react';
import { LanLinkBanner, useLink } from '../lan/LinkBanner';
import { logger } from '../logger';
import { findList, readPriceLists, type PriceList } from '../order/catalog/pricing';
import { onEvent, submit } from '../platform/client';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { printKioskSlip, readSlipSetup } from '../printing/slips';
import { testPageOps } from '../documents/roll';
import { firstLanguage, loadKioskData, offeredLanguages, pricedCatalog, type KioskData } from './data';
import { followBusinessDay } from '../platform/business-date';
import { closedLine, kioskOpenNow, weekdayOf } from './hours';
import { KioskDoor, queueDeps, type DoorStage, type KioskProfile } from './KioskDoor';
import { KioskLanguagePicker, KioskOrdering, type KioskOrderType } from './KioskOrdering';
import { KioskFrame, KioskScaleBox, KioskSkinScreen, kioskScale, type KioskPhase, type LookParts } from './KioskSkinScreen';
import { interfaceLanguageOf } from './languages';
import { builtInLook, type KioskSkinLook } from './look';
import { resolveKioskSkinLook, syncKioskSkinMedia } from './skins/installed';
import { flushKioskMaintenance } from './maintenance';
import { kioskText, lookupOf, prunedBasket, type BasketLine } from './menu';
import { placeKioskOrder, type RefusedWhy } from './place';
import { cornerTapCounter, COUNTER_HOLD_MS, inDoorCorner, PLACED_HOLD_MS, startIdleTimer, warningSeconds } from './timers';
import { useKioskPictures } from './pictures';
import './kiosk.css';

export type Visit =
  | { kind: 'idle' }
  | { kind: 'ordering' }
  | { kind: 'refused'; why: RefusedWhy }
  | { kind: 'counter' }
  | { kind: 'placed'; orderId: string; orderNumber: number | null; lines: number; printed: boolean | null };

const TICK_MS = 30_000;
const TAKES_ORDERS = ['live', 'unconfigured'];
const BANNER_WORDS = ['revoked', 'identity_mismatch', 'unknown_to_master', 'version_unsupported'];

/** Keys, mouse menus, selection, drags and zoom are a guest's way out of the screen; all are cancelled. */
function blockKioskInput(event: Event) {
  if (event instanceof WheelEvent && !(event.ctrlKey || event.metaKey)) return;
  if (event.type === 'auxclick' && event instanceof MouseEvent && event.button !== 1) return;
  event.preventDefault();
  event.stopPropagation();
}
const BLOCKED = ['keydown', 'keyup', 'contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'wheel', 'auxclick'];

const localMinute = (now = new Date()) => now.getHours() * 60 + now.getMinutes();
const hhmm = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;

/** The list the kiosk prices with: the master's after a reprice, else the first pricing rule that matches, in the venue's currency. */
export function listInForce(data: KioskData, orderType: KioskOrderType | null, override: { orderType: string; listId: string | null } | null, minute: number): PriceList | null {
  if (!orderType) return null;
  if (override && override.orderType === orderType) return override.listId ? findList(readPriceLists(usableLists(data)), override.listId) : null;
  return preOrderList(data.pricing.rules, data.pricing.lists, data.currency, {
    daypart: daypartAt(data.pricing.dayparts, hhmm(minute)),
    customerKind: null,
    customerGroup: null,
    orderType,
    channel: orderType === 'dine_in' ? 'dine_in' : 'takeaway',
  });
}

function usableLists(data: KioskData) {
  return { lists: (data.pricing.lists?.lists ?? []).filter((l) => l.currency === undefined || l.currency === null || l.currency === data.currency) };
}

export function KioskScreen({ deviceId }: { deviceId: string | null }) {
  const link = useLink();
  const status = link.status;
  const [data, setData] = useState<KioskData | null>(null);
  const [pause, setPause] = useState<KioskPauseView | null>(null);
  const [visit, setVisit] = useState<Visit>({ kind: 'idle' });
  const [basket, setBasket] = useState<readonly BasketLine[]>([]);
  const [guestTag, setGuestTag] = useState<string | null>(null);
  const [chosenType, setChosenType] = useState<KioskOrderType | null>(null);
  const [override, setOverride] = useState<{ orderType: string; listId: string | null } | null>(null);
  const [busy, setBusy] = useState(false);
  const [countdown, setCountdown] = useState<number | null>(null);
  const [door, setDoor] = useState<DoorStage | null>(null);
  const [clock, setClock] = useState<{ date: string | null; minute: number }>({ date: null, minute: localMinute() });
  // The look worn, and the newest one resolved: a new look goes on only between guests.
  const [look, setLook] = useState<KioskSkinLook>(builtInLook);
  const [chosenLook, setChosenLook] = useState<KioskSkinLook>(builtInLook);
  const [profile, setProfile] = useState<KioskProfile>({ deviceId, deviceName: null, masterUrl: null, masterCertSha256: null });
  const idle = useRef<ReturnType<typeof startIdleTimer> | null>(null);
  const keys = useRef(0);
  const newKey = useCallback(() => `line-${++keys.current}`, []);

  const reset = useCallback(() => {
    setBasket([]);
    setChosenType(null);
    setOverride(null);
    setGuestTag(null);
    setVisit({ kind: 'idle' });
  }, []);

  // Start: block the guest's ways out, lock the window, read the profile.
  useEffect(() => {
    for (const type of BLOCKED) window.addEventListener(type, blockKioskInput, { capture: true, passive: false });
    commands.kioskLockEngage().then(
      (answer) => {
        if (answer.status !== 'ok') void logger.warn('kiosk: the lock was refused');
      },
      () => void logger.warn('kiosk: the lock was refused'),
    );
    commands.getDeviceProfile().then((p) => {
      if (p) setProfile({ deviceId: p.deviceId ?? deviceId, deviceName: p.deviceName ?? null, masterUrl: p.masterUrl ?? null, masterCertSha256: p.masterCertSha256 ?? null });
    }, () => undefined);
    return () => {
      for (const type of BLOCKED) window.removeEventListener(type, blockKioskInput, { capture: true });
    };
  }, [deviceId]);

  const resolveLook = useCallback(() => {
    void resolveKioskSkinLook().then((next) =>
      setChosenLook((current) => (current.state === 'fetching' || current.hash !== next.hash || current.state !== next.state ? next : current)),
    );
  }, []);
  const refreshData = useCallback(() => {
    resolveLook();
    void loadKioskData().then((next) => {
      setData(next);
      if (next.catalog) {
        const lookup = lookupOf(next.catalog);
        setBasket((b) => prunedBasket(b, lookup));
      }
    });
  }, []);
  const refreshPause = useCallback(() => {
    void commands.getKioskPause().then((answer) => {
      if (answer.status !== 'ok') return;
      setPause(answer.data);
      if (answer.data?.paused) {
        setBasket([]);
        setChosenType(null);
        setVisit((v) => (v.kind === 'placed' ? v : { kind: 'idle' }));
      }
    }, () => undefined);
  }, []);

  useEffect(() => {
    refreshData();
    refreshPause();
    const stopData = onEvent(['config.updated', 'catalog.updated'], refreshData, refreshData);
    const stopPause = onEvent(['kiosk.paused', 'kiosk.resumed'], refreshPause, refreshPause);
    let ticks = 0;
    const tick = () => {
      // The first resolve is the data read's; every later tick pulls the skins' films first.
      if (ticks++ > 0) void syncKioskSkinMedia().finally(resolveLook);
      setClock((c) => ({ ...c, minute: localMinute() }));
    };
    tick();
    const timer = setInterval(tick, TICK_MS);
    const stopDay = followBusinessDay((date) => setClock({ date, minute: localMinute() }));
    return () => {
      stopData();
      stopPause();
      stopDay();
      clearInterval(timer);
    };
  }, [refreshData, refreshPause, resolveLook]);

  // Records made while the master was away go first once the link is live.
  useEffect(() => {
    if (status === 'live') void flushKioskMaintenance(queueDeps(profile.deviceId));
  }, [status, profile.deviceId]);

  const settings = data?.settings ?? null;
  const orderTypes = useMemo(() => (settings?.orderTypes ?? []).filter((t): t is KioskOrderType => t === 'dine_in' || t === 'take_away'), [settings]);
  const orderType = orderTypes.length > 1 ? chosenType : (orderTypes[0] ?? null);
  const mayTakeOrders = !!settings && TAKES_ORDERS.includes(status ?? '') && settings.enabled && orderTypes.length > 0 && !!data?.catalog && !pause?.paused;
  const weekday = clock.date ? weekdayOf(clock.date) : null;
  const open = weekday === null || !settings ? ({ open: true } as const) : kioskOpenNow(settings.hours, weekday, clock.minute);
  const list = data ? listInForce(data, orderType, override, clock.minute) : null;
  const catalog = useMemo(() => (data?.catalog ? pricedCatalog(data.catalog, list) : null), [data, list]);
  const offered = data ? offeredLanguages(data) : [];
  const base = offered[0] ?? 'en';
  const tag = guestTag ?? (data ? firstLanguage(data) : base);
  const uiLanguage = door === null ? (guestTag || tag !== base ? interfaceLanguageOf(tag, interfaceLanguages.map((l) => l.code)) : null) : null;
  const rtl = languageDirection(uiLanguage ?? i18next.language) === 'rtl';
  const imageFor = useKioskPictures(catalog, settings?.idleImage ?? null);

  // The abandoned-basket timer: while ordering or refused and not placing.
  useEffect(() => {
    const seconds = settings?.idleSeconds ?? 0;
    if ((visit.kind !== 'ordering' && visit.kind !== 'refused') || busy || seconds <= 0) return;
    const timer = startIdleTimer(seconds, reset, warningSeconds(seconds, settings?.idleWarning ?? { enabled: false, seconds: 0 }), setCountdown);
    idle.current = timer;
    const touch = () => timer.touch();
    for (const type of ['pointerdown', 'keydown', 'wheel']) window.addEventListener(type, touch, true);
    return () => {
      timer.stop();
      idle.current = null;
      setCountdown(null);
      for (const type of ['pointerdown', 'keydown', 'wheel']) window.removeEventListener(type, touch, true);
    };
  }, [visit.kind, busy, settings, reset]);

  // The holds of the number and counter screens.
  useEffect(() => {
    if (visit.kind !== 'placed' && visit.kind !== 'counter') return;
    const timer = setTimeout(reset, visit.kind === 'placed' ? PLACED_HOLD_MS : COUNTER_HOLD_MS);
    return () => clearTimeout(timer);
  }, [visit, reset]);

  // The door: five taps in the top corner within three seconds.
  const taps = useRef(cornerTapCounter());
  useEffect(() => {
    if (door !== null) return;
    const press = (event: PointerEvent) => {
      if (!inDoorCorner(event.clientX, event.clientY, window.innerWidth, rtl)) return taps.current.clear();
      if (taps.current.tap(Date.now())) setDoor('pad');
    };
    window.addEventListener('pointerdown', press, true);
    return () => window.removeEventListener('pointerdown', press, true);
  }, [door, rtl]);

  const confirm = async () => {
    if (busy || !data || !catalog || basket.length === 0 || !orderType || !TAKES_ORDERS.includes(status ?? '')) return;
    setBusy(true);
    try {
      const lookup = lookupOf(catalog);
      const outcome = await placeKioskOrder(
        {
          basket,
          orderType,
          lookup,
          listId: list?.id ?? null,
          usableList: (id) => usableLists(data).lists.some((l) => l.id === id),
          packagingOn: data.packagingOn,
          sendAtConfirm: settings?.sendAtConfirm ?? false,
          baseName: (label) => kioskText(label, base, base),
        },
        {
          submit: (kind, payload) => submit(kind, payload, { deviceId: profile.deviceId || 'kiosk', staffId: 'kiosk' }),
          discardOffline: (localOrderId) => commands.discardOfflineOrder({ localOrderId }),
          log: (message, detail) => logger.warn(`${message}: ${JSON.stringify(detail)}`),
        },
      );
      if (outcome.kind === 'placed') {
        setBasket([]);
        setVisit({ ...outcome, printed: null });
        if (outcome.orderNumber !== null) printSlip(outcome.orderId, outcome.orderNumber);
      } else if (outcome.kind === 'repriced') {
        setOverride({ orderType, listId: outcome.listId });
        setVisit({ kind: 'refused', why: 'repriced' });
      } else setVisit(outcome);
    } finally {
      setBusy(false);
    }
  };

  const printSlip = (orderId: string, orderNumber: number) => {
    const language = venueLanguage() ?? 'en';
    const words = fixedT(language);
    void readSlipSetup()
      .then((setup) =>
        printKioskSlip((printer) =>
          kioskSlipOps(
            { orderNumber: String(orderNumber), at: new Date().toISOString(), encoding: printer.encoding ?? 'ascii', feedLines: printer.cutFeedLines ?? 4 },
            { ...setup, paperWidth: printer.paperWidth ?? '80mm', words: { yourOrderNumber: String(words('receipt.kiosk_slip_title')), payAtCounter: String(words('receipt.kiosk_slip_pay')) } },
          ),
        ),
      )
      .then(
        (printed) => setVisit((v) => (v.kind === 'placed' && v.orderId === orderId ? { ...v, printed } : v)),
        (e: unknown) => {
          logger.warn(`kiosk: slip did not print: ${String(e)}`);
          setVisit((v) => (v.kind === 'placed' && v.orderId === orderId ? { ...v, printed: false } : v));
        },
      );
  };
  const printTest = () => printKioskSlip((printer) => testPageOps({ ...printer, name: printer.name }, new Date().toISOString(), null));

  const startOrdering = (picked: string | null) => {
    if (picked) setGuestTag(picked);
    setVisit({ kind: 'ordering' });
  };

  const lang = uiLanguage ?? i18next.language;
  const t = useMemo(() => {
    const fixed = fixedT(lang);
    return (key: string, values?: Record<string, unknown>) => String(fixed(key, values));
  }, [lang]);
  let phase: KioskPhase = 'idle';
  let content: (parts: LookParts) => ReactNode = () => null;
  const loaded = data !== null && status !== null;
  const frame = (line: string, request: 'play' | 'still', children?: ReactNode) => (parts: LookParts) => (
    <KioskFrame line={line} parts={parts} saver={settings?.screensaver ?? null} request={request} venueName={data?.venueName} signature={data?.signature} background={settings?.idleImage ? imageFor(settings.idleImage) : null}>
      {children}
    </KioskFrame>
  );
  const closed = mayTakeOrders && visit.kind === 'idle' ? closedLine(open) : null;
  if (!loaded) phase = 'idle';
  else if (visit.kind === 'placed') {
    phase = 'placed';
    content = () => <KioskNumberScreen visit={visit} onDone={reset} />;
  } else if (closed) {
    phase = 'closed';
    content = frame(t(closed.key, closed.time ? { time: closed.time } : undefined), 'still');
  } else if (!mayTakeOrders || visit.kind === 'counter') {
    phase = 'counter';
    content = frame(t('corvanto.kiosk.order_at_counter'), 'play');
  } else if (visit.kind === 'idle') {
    phase = 'idle';
    content = frame(
      attractLine(settings?.attractText ?? {}, tag, base) || t('corvanto.kiosk.order_here'),
      'play',
      offered.length > 1 ? (
        <>
          <h2>{t('corvanto.kiosk.choose_language')}</h2>
          <KioskLanguagePicker languages={offered} current={guestTag} onPick={startOrdering} />
        </>
      ) : (
        <button type="button" className="kiosk-button kiosk-button--primary kiosk-button--large" onClick={() => startOrdering(null)}>{t('corvanto.kiosk.start_your_order')}</button>
      ),
    );
  } else if (visit.kind === 'refused') {
    phase = 'refused';
    const why = visit.why;
    content = frame(
      t(why === 'cap' ? 'corvanto.kiosk.refused_cap' : why === 'repriced' ? 'corvanto.kiosk.refused_repriced' : 'corvanto.kiosk.refused_failed'),
      'still',
      <button type="button" className="kiosk-button kiosk-button--primary" onClick={() => setVisit({ kind: 'ordering' })}>{t('corvanto.kiosk.back_to_order')}</button>,
    );
  } else {
    phase = orderTypes.length > 1 && !orderType ? 'order-type' : 'catalog';
    content = (parts) => (
      <KioskOrdering
        catalog={catalog ?? []}
        tag={tag}
        base={base}
        languages={offered}
        orderTypes={orderTypes}
        orderType={orderType}
        cart={basket}
        charges={data?.charges ?? []}
        packagingOn={data?.packagingOn ?? false}
        menu={{ hidden: settings!.hidden, featured: settings!.featured, suggestions: settings!.suggestions, collections: settings!.collections, collectionsOnly: settings!.collectionsOnly }}
        tileSize={settings?.tileSize === 'compact' ? 'compact' : 'large'}
        imageFor={imageFor}
        placing={busy}
        clock={{ weekday: weekday ?? 0, minute: clock.minute }}
        orderingBackground={parts.slots.orderingBackground}
        categoryFallback={parts.slots.categoryFallback}
        onLanguage={setGuestTag}
        onOrderType={setChosenType}
        onCart={setBasket}
        onConfirm={() => void confirm()}
        onStartOver={reset}
        newKey={newKey}
      />
    );
  }

  const between = phase === 'idle' || phase === 'counter';
  useEffect(() => {
    if (between && chosenLook !== look) setLook(chosenLook);
  }, [between, chosenLook, look]);

  const screen = (
    <KioskSkinScreen look={look} phase={phase}>
      {(parts) => (
        <KioskScaleBox percent={kioskScale(settings?.displayScale, profile.deviceId)}>
          {BANNER_WORDS.includes(status ?? '') ? <LanLinkBanner inspectable={false} /> : null}
          {countdown !== null && mayTakeOrders && !busy ? <KioskIdleBanner seconds={countdown} onKeep={() => idle.current?.touch()} /> : null}
          {content(parts)}
          {door ? <KioskDoor profile={profile} live={status === 'live'} stage={door} onStage={setDoor} printTest={printTest} /> : null}
        </KioskScaleBox>
      )}
    </KioskSkinScreen>
  );
  return uiLanguage ? <LanguageScope language={uiLanguage}><div dir={languageDirection(uiLanguage)} className="kiosk-root">{screen}</div></LanguageScope> : <div className="kiosk-root">{screen}</div>;
}

/** The welcome line in the guest's language, else the base, else English, else any. */
function attractLine(texts: Record<string, string>, tag: string, base: string): string {
  return kioskText(Object.fromEntries(Object.entries(texts).filter(([, v]) => v.trim())), tag, base).trim();
}

function KioskIdleBanner({ seconds, onKeep }: { seconds: number; onKeep: () => void }) {
  const { t } = useT();
  return (
    <div className="kiosk-idle-banner" role="alert">
      <strong>{t('corvanto.kiosk.still_ordering')}</strong>
      <span>{t('corvanto.kiosk.basket_clears', { count: seconds })}</span>
      <button type="button" className="kiosk-button kiosk-button--primary" onClick={onKeep}>{t('corvanto.kiosk.keep_ordering')}</button>
    </div>
  );
}

const POLL_MS = 250;
const POLLS = 20;

function KioskNumberScreen({ visit, onDone }: { visit: Extract<Visit, { kind: 'placed' }>; onDone: () => void }) {
  const { t } = useT();
  const [order, setOrder] = useState<OrderView | null>(null);
  useEffect(() => {
    let reads = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let current = true;
    const read = () => {
      reads += 1;
      commands.getOrder({ orderId: visit.orderId }).then(
        (answer) => {
          if (!current) return;
          const view = answer.status === 'ok' ? answer.data : null;
          if (view && view.items.filter((i) => i.status !== 'voided').length >= visit.lines) return setOrder(view);
          if (reads < POLLS) timer = setTimeout(read, POLL_MS);
        },
        () => current && reads < POLLS && (timer = setTimeout(read, POLL_MS)),
      );
    };
    read();
    return () => {
      current = false;
      if (timer) clearTimeout(timer);
    };
  }, [visit.orderId, visit.lines]);
  const guests = Math.max(1, order?.guestCount ?? 1);
  return (
    <div className="kiosk-number" data-kiosk="number">
      <p className="kiosk-number__title">{t('corvanto.kiosk.your_number')}</p>
      <p className="kiosk-number__value" data-kiosk="number-value">{visit.orderNumber ?? '—'}</p>
      <p>{t('corvanto.kiosk.pay_at_counter')}</p>
      {order ? (
        <div className="kiosk-number__box">
          {order.charges.filter((c) => !c.removed).map((c) => {
            const discount = c.kind === 'discount';
            const detail = c.basis === 'percent' && c.percentBp !== null ? t('corvanto.kiosk.charge_percent', { rate: c.percentBp / 100 }) : c.basis === 'per_guest' && c.unitAmountMinor !== null ? `${formatMoney(c.unitAmountMinor)} × ${t('corvanto.kiosk.guest_count', { count: guests })}` : c.basis === 'per_order' ? t('corvanto.kiosk.per_order') : null;
            return (
              <p key={c.chargeId} className="kiosk-number__row">
                <span>{`${discount ? '− ' : ''}${c.label}${detail ? ` · ${detail}` : ''}`}</span>
                <span>{`${discount ? '−' : ''}${formatMoney(Math.abs(c.amountMinor))}`}</span>
              </p>
            );
          })}
          <p className="kiosk-number__row kiosk-number__total">
            <span>{t('corvanto.kiosk.to_pay')}</span>
            <span>{formatMoney(order.totalMinor)}</span>
          </p>
        </div>
      ) : null}
      {visit.printed ? <p>{t('corvanto.kiosk.take_slip')}</p> : null}
      <button type="button" className="kiosk-button kiosk-button--primary" onClick={onDone}>{t('corvanto.kiosk.done')}</button>
    </div>
  );
}

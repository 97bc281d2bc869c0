// The kitchen display: the day's tickets as cards in lanes by kitchen state, moved on by touch or
// by a bump bar, with the tools around them. It writes only kitchen commands, as "kds".
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { formatTimeOnly } from '../format/dates';
import type { CommandPayloads } from '../generated/records';
import { translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { ResetButton } from '../connection/ResetDialog';
import { LanLinkBanner } from '../lan/LinkBanner';
import { ApprovalDialog } from '../staff/ApprovalDialog';
import { MeasureDialog } from '../order/measure/MeasureDialog';
import { Toasts } from '../ui/Toasts';
import '../ui/till.css';
import { approved } from '../platform/client';
import { failureText } from '../platform/failure-text';
import { ageColour, cardAge } from './age';
import { allDay, ingredients, rowKeyOf } from './allday';
import { useIngredientData } from './ingredients';
import { useKitchenPrinting } from './printing';
import { reprintPrinter } from '../printing/kitchen-tools';
import { AllDayPanel } from './AllDayPanel';
import { Card, type CardActions } from './Card';
import { playChime } from './chime';
import { IncomingOrders } from './IncomingOrders';
import { showsIncoming, DEFAULT_WINDOW_MINUTES, type Windows } from './incoming-rules';
import { intakeAcceptWindows } from '../platform/intake-link';
import { clock } from './clock';
import { approvalAsked, submitKitchen, type KitchenKind } from './command';
import { stationName } from '../venue/stations';
import { DEFAULT_CONFIG, readKitchenConfig, type KitchenConfig } from './config';
import { matchAction, resolveKeyMap } from './keys';
import { allVoided, buildLanes, isHeld, LANES, leadMinutes, remainingCount, successor, type Lane, type LaneEntry, type Line, type Ticket } from './lanes';
import { kitchenNotice } from './notice';
import { OrderDetailsDialog } from './OrderDetailsDialog';
import { useKdsPrefs } from './prefs';
import { RecallDialog } from './RecallDialog';
import { markSeen, readSeen } from './seen';
import { moveSelection, reselect } from './selection';
import { ServiceStrip } from './ServiceStrip';
import { SettingsDialog } from './SettingsDialog';
import { amountText, placeOf } from './text';
import { useTickets } from './tickets';
import './kitchen.css';
import { onAnyEvent } from '../platform/client';

const FULL_SCREEN_LAPSE_MS = 60_000;

/** The id of the platform order behind a local order, looked up among all platform orders. */
async function platformOrderOf(orderId: string): Promise<string | null> {
  const answer = await commands.listExternalOrders({ includeHandled: true }).catch(() => null);
  return answer?.status === 'ok' ? answer.data.find((r) => r.localOrderId === orderId)?.id ?? null : null;
}
const TICK_MS = 10_000;
type Open =
  | { kind: 'recall' }
  | { kind: 'settings' }
  | { kind: 'details'; orderId: string }
  | { kind: 'reweigh'; ticketId: string; line: Line }
  | { kind: 'approve-reweigh'; ticketId: string; line: Line; qtyMilli: number; permission: string }
  | null;

const LOST_KEYS = { exact: 'corvanto.kds.stale_age', atLeast: 'corvanto.kds.stale_age_at_least' };

function inField(): boolean {
  const el = document.activeElement;
  return !!el?.closest('input, textarea, select, [contenteditable="true"], [role="listbox"], [role="menu"], [role="dialog"], dialog');
}

export function KitchenDisplay() {
  const { t, language } = useT();
  const [config, setConfig] = useState<KitchenConfig | null>(null);
  const settings = config ?? DEFAULT_CONFIG;
  const { tickets, failed, cancelled, reload } = useTickets();
  const [now, setNow] = useState(() => clock().now());
  const [filter, setFilter] = useState<string | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const busyRef = useRef(new Set<string>());
  const [seen, setSeen] = useState(readSeen);
  const [full, setFull] = useState<Lane | null>(null);
  const [scheduledOpen, setScheduledOpen] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [keyboard, setKeyboard] = useState(false);
  const [related, setRelated] = useState<string | null>(null);
  const [allDayRow, setAllDayRow] = useState<string | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const [windows, setWindows] = useState<Windows>({ byPlatform: {}, minutes: DEFAULT_WINDOW_MINUTES });
  useEffect(() => {
    void intakeAcceptWindows().then(setWindows, () => undefined);
  }, [config]);
  const newIncoming = useCallback((count: number) => {
    if (count > 0) playChime(settings.newOrderChime);
  }, [settings.newOrderChime]);
  const { prefs, loaded: prefsLoaded, saving, save } = useKdsPrefs();

  // Opening: the settings and the tickets at once; every event reloads, a configuration change also rereads the settings.
  useEffect(() => {
    let live = true;
    const readConfig = () => void readKitchenConfig().then((c) => live && setConfig(c));
    readConfig();
    reload();
    const stopEvents = onAnyEvent((event) => {
      reload();
      if (event?.type === 'config.updated') readConfig();
    });
    const stopStatus = listen('corvanto://status', (word) => word === 'live' && reload());
    const stopTick = clock().every(TICK_MS, () => setNow(clock().now()));
    return () => {
      live = false;
      stopEvents();
      stopStatus();
      stopTick();
    };
  }, [reload]);

  const prep = settings.platformPrep;
  const heldIds = useMemo(() => new Set(tickets.filter((tk) => isHeld(tk, now, prep)).map((tk) => tk.id)), [tickets, now, prep]);
  const held = useCallback((tk: Ticket) => heldIds.has(tk.id), [heldIds]);

  // A ticket that stops being held, and an order rushed anew, chime once.
  const wasHeld = useRef<Set<string>>(new Set());
  const rushes = useRef<Map<string, string | null>>(new Map());
  useEffect(() => {
    const listed = new Set(tickets.map((tk) => tk.id));
    const released = [...wasHeld.current].some((id) => listed.has(id) && !heldIds.has(id));
    wasHeld.current = heldIds;
    const next = new Map(tickets.map((tk) => [tk.orderId, tk.rushAt]));
    const rushed = [...next].some(([order, at]) => at && rushes.current.has(order) && rushes.current.get(order) !== at);
    rushes.current = next;
    if (released || rushed) playChime(settings.newOrderChime);
  }, [tickets, heldIds, settings.newOrderChime]);

  const shown = useMemo(() => tickets.filter((tk) => filter === null || tk.station === filter), [tickets, filter]);
  const lanes = useMemo(() => buildLanes(shown, held), [shown, held]);
  const cancelledCards = useMemo(() => {
    const seenSet = new Set(seen);
    const all = [...shown.filter(allVoided), ...cancelled.filter((tk) => filter === null || tk.station === filter)];
    const unique = new Map(all.map((tk) => [tk.id, tk]));
    return [...unique.values()].filter((tk) => !seenSet.has(tk.id));
  }, [shown, cancelled, filter, seen]);

  // A full-screen scheduled lane that empties ends.
  useEffect(() => {
    if (full === 'scheduled' && lanes.scheduled.length === 0) setFull(null);
  }, [full, lanes.scheduled.length]);

  // The full-screen choice lapses after a minute without input, and at once on Escape.
  useEffect(() => {
    if (full === null) return;
    let cancel = clock().after(FULL_SCREEN_LAPSE_MS, () => setFull(null));
    const touched = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key === 'Escape') {
        setFull(null);
        return;
      }
      cancel();
      cancel = clock().after(FULL_SCREEN_LAPSE_MS, () => setFull(null));
    };
    const kinds = ['pointerdown', 'keydown', 'wheel', 'scroll'];
    for (const kind of kinds) window.addEventListener(kind, touched, true);
    return () => {
      cancel();
      for (const kind of kinds) window.removeEventListener(kind, touched, true);
    };
  }, [full]);

  // The lanes on screen, for the keyboard: the full-screen one alone, the scheduled one only while expanded.
  const visibleLanes: Lane[] = full ? [full] : LANES.filter((lane) => lane !== 'scheduled' || scheduledOpen);
  const laneIds = visibleLanes.map((lane) => lanes[lane].map((c) => c.id));
  const laneKey = JSON.stringify(laneIds);
  const lastLanes = useRef<string[][]>([]);
  useEffect(() => {
    const after: string[][] = JSON.parse(laneKey);
    setSelected((s) => reselect(lastLanes.current, after, s));
    lastLanes.current = after;
  }, [laneKey]);

  // Every action of a ticket runs alone, and the list is read again after it, whatever came of it.
  // An action the master keeps for someone who holds a permission asks for their approval through
  // `askApproval`, when given, instead of failing.
  const run = useCallback(async <K extends KitchenKind>(ticketId: string, kind: K, payload: CommandPayloads[K],
    askApproval?: (permission: string) => void): Promise<boolean> => {
    if (busyRef.current.has(ticketId)) return false;
    busyRef.current.add(ticketId);
    setBusy(new Set(busyRef.current));
    const failure = await submitKitchen(kind, payload);
    busyRef.current.delete(ticketId);
    setBusy(new Set(busyRef.current));
    reload();
    const permission = failure === null ? null : approvalAsked(failure);
    if (askApproval && permission !== null && !approved(payload)) {
      askApproval(permission);
    } else if (failure !== null) {
      const { title, detail } = failureText(failure, translate, 'kitchen');
      kitchenNotice('error', title, detail);
    }
    return failure === null;
  }, [reload]);

  const { printing, printingTickets, reprint } = useKitchenPrinting();

  const actions: CardActions = useMemo(() => ({
    bump: (entry) => {
      const to = successor(entry.lane);
      if (!to) return;
      const payload: CommandPayloads['ticket.bump'] = { ticketId: entry.ticket.id, to };
      if (!entry.whole) payload.orderItemIds = entry.items.map((l) => l.orderItemId);
      void run(entry.ticket.id, 'ticket.bump', payload);
    },
    bumpLine: (entry, line) => {
      const to = successor(line.kitchenState);
      if (to) void run(entry.ticket.id, 'ticket.bump_item', { ticketId: entry.ticket.id, orderItemId: line.orderItemId, to });
    },
    revert: (entry, line) =>
      void run(entry.ticket.id, 'ticket.revert', line ? { ticketId: entry.ticket.id, orderItemId: line.orderItemId } : { ticketId: entry.ticket.id }),
    flag: (entry, reason) =>
      void run(entry.ticket.id, 'ticket.flag', { ticketId: entry.ticket.id, reason, orderItemIds: entry.items.map((l) => l.orderItemId) }),
    clearFlag: (entry, flagId) => void run(entry.ticket.id, 'ticket.flag_clear', { flagId }),
    details: (entry) => setOpen({ kind: 'details', orderId: entry.ticket.orderId }),
    reprint: (entry) => void reprint(entry.ticket),
    reweigh: (entry, line) => setOpen({ kind: 'reweigh', ticketId: entry.ticket.id, line }),
    relate: (orderId) => setRelated((r) => (r === orderId ? null : orderId)),
    // The platform order is found by its local order among all platform orders; without one nothing is sent.
    readySoon: (entry) => void platformOrderOf(entry.ticket.orderId).then((id) => {
      if (id) void run(entry.ticket.id, 'external_order.request_ready_soon', { externalOrderId: id });
    }),
    setLead: (entry, minutes) => void platformOrderOf(entry.ticket.orderId).then((id) => {
      if (id) void run(entry.ticket.id, 'external_order.set_prep_lead', { externalOrderId: id, prepLeadMinutes: minutes });
    }),
  }), [run, reprint]);

  // Keyboard and bump bar.
  const keyMap = useMemo(() => resolveKeyMap(prefs.keyMap), [prefs.keyMap]);
  const [allDayOpen, setAllDayOpen] = useState(false);
  useEffect(() => setAllDayOpen(prefs.allDayOpen), [prefs.allDayOpen]);
  const toggleAllDay = useCallback(() => {
    if (!prefsLoaded) return;
    setAllDayOpen(!allDayOpen);
    save({ allDayOpen: !allDayOpen });
  }, [prefsLoaded, save, allDayOpen]);
  const keyState = useRef({ laneIds, selected, open, toggleAllDay });
  keyState.current = { laneIds, selected, open, toggleAllDay };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      if (event.repeat || s.open !== null || inField()) return;
      const action = matchAction(keyMap, event);
      if (action === null) return;
      if (action === 'recall') {
        event.preventDefault();
        setOpen({ kind: 'recall' });
        return;
      }
      if (action === 'all_day') {
        event.preventDefault();
        s.toggleAllDay();
        return;
      }
      const focused = document.activeElement;
      if (action === 'bump' && focused?.closest('button, a')) return;
      event.preventDefault();
      setKeyboard(true);
      if ((action === 'bump' || action === 'undo') && s.selected) {
        const button = document.querySelector<HTMLButtonElement>(`[data-card="${CSS.escape(s.selected)}"] [data-${action}]`);
        if (button && !button.disabled) button.click();
        return;
      }
      const next = moveSelection(s.laneIds, s.selected, action === 'bump' || action === 'undo' ? 'first' : action);
      setSelected(next);
      if (next) document.querySelector(`[data-card="${CSS.escape(next)}"]`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    };
    const onPointer = () => setKeyboard(false);
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, [keyMap]);

  const collator = useMemo(() => new Intl.Collator(language), [language]);
  const dayRows = useMemo(() => (allDayOpen ? allDay(shown, held, collator) : null), [allDayOpen, shown, held, collator]);
  const boardBrands = useMemo(() => [...new Set(tickets.flatMap((tk) => tk.items.map((l) => l.brand)))], [tickets]);
  const ingredientData = useIngredientData(allDayOpen, boardBrands);
  const ingredientRows = useMemo(
    () => (ingredientData ? ingredients(shown, held, ingredientData.components, ingredientData.units) : null),
    [ingredientData, shown, held],
  );
  const dayLines = useMemo(() => {
    if (!allDayRow) return null;
    return new Set(shown.filter((tk) => tk.items.some((l) => rowKeyOf(l) === allDayRow)).map((tk) => tk.id));
  }, [allDayRow, shown]);

  // Orders with more than one card on the board name the lanes of their cards.
  const relatedLanes = useMemo(() => {
    const byOrder = new Map<string, Lane[]>();
    for (const lane of LANES) for (const card of lanes[lane]) byOrder.set(card.ticket.orderId, [...(byOrder.get(card.ticket.orderId) ?? []), lane]);
    const text = new Map<string, string>();
    for (const [order, list] of byOrder) {
      if (list.length > 1) text.set(order, [...new Set(list)].map((lane) => t(`corvanto.kds.lane.${lane}`)).join(' · '));
    }
    return text;
  }, [lanes, t]);

  if (config && !config.enabled) {
    return (
      <div className="kds kds--off">
        <p>{t('corvanto.kds.switched_off')}</p>
        <ResetButton ungated={false} />
      </div>
    );
  }

  const expo = filter === null;
  const scope = expo ? t('corvanto.kds.all_stations') : stationName(settings.stations, filter);
  const openCount = shown.filter((tk) => !allVoided(tk)).length;
  const renderCard = (entry: LaneEntry) => {
    const age = cardAge(entry, now, heldIds.has(entry.ticket.id), prep);
    return (
      <Card
        key={entry.id}
        entry={entry}
        actions={actions}
        age={age}
        colour={ageColour(age, settings.thresholds)}
        now={now}
        busy={busy.has(entry.ticket.id)}
        canReprint={printing !== null && reprintPrinter(printing, entry.ticket.station) !== null}
        printing={printingTickets.has(entry.ticket.id)}
        held={heldIds.has(entry.ticket.id)}
        lead={leadMinutes(entry.ticket, prep)}
        selected={selected === entry.id}
        keyboard={keyboard}
        highlighted={related === entry.ticket.orderId || (dayLines?.has(entry.ticket.id) ?? false)}
        expo={expo}
        stations={settings.stations}
        courseNames={settings.courseNames}
        remaining={entry.lane === 'ready' ? remainingCount(tickets, entry.ticket.orderId) : 0}
        related={relatedLanes.get(entry.ticket.orderId) ?? null}
      />
    );
  };
  const empty = LANES.every((lane) => lanes[lane].length === 0) && cancelledCards.length === 0 && !failed;
  const laneView = (lane: Lane) => (
    <section key={lane} className={`kds-lane kds-lane--${lane}`} role="region" aria-label={t(`corvanto.kds.lane.${lane}`)}>
      <header className="kds-lane__head">
        <h2>{t(`corvanto.kds.lane.${lane}`)} <span className="kds-lane__count">{lanes[lane].length}</span></h2>
        <button type="button" className="kds-button" onClick={() => setFull(full === lane ? null : lane)}>
          {t(full === lane ? 'corvanto.kds.exit_full_screen' : 'corvanto.kds.full_screen')}
        </button>
      </header>
      <div className="kds-lane__cards">
        {lanes[lane].map(renderCard)}
        {lane === 'new' && empty ? <div className="kds-lane__empty" role="img" aria-label={t('corvanto.kds.empty_board')} /> : null}
      </div>
    </section>
  );
  const earliest = lanes.scheduled.map((c) => c.ticket.scheduledFor ?? '').sort()[0];

  return (
    <div className={`kds kds--${prefs.ticketDensity} kds--${prefs.laneLayout}${full ? ' kds--full' : ''}`}>
      <LanLinkBanner lostAgeKeys={LOST_KEYS} inspectable={false} />
      {failed ? (
        <div className="kds-failed" role="alert">
          <span>{t('corvanto.kds.load_failed')}</span>
          <button type="button" className="kds-button" onClick={reload}>{t('common.retry')}</button>
        </div>
      ) : null}
      <header className="kds-header">
        <h1>{scope}</h1>
        <div className="kds-header__stations">
          <button type="button" className="kds-button" aria-pressed={filter === null} onClick={() => { setFilter(null); reload(); }}>
            {t('corvanto.kds.all_stations')}
          </button>
          {settings.stations.map((st) => (
            <button key={st.id} type="button" className="kds-button" aria-pressed={filter === st.id} onClick={() => { setFilter(st.id); reload(); }}>
              {st.name}
            </button>
          ))}
        </div>
        <span className="kds-header__count">{t('corvanto.kds.open_tickets', { count: openCount })}</span>
        <button type="button" className="kds-button" aria-pressed={allDayOpen} disabled={!prefsLoaded} onClick={toggleAllDay}>{t('corvanto.kds.all_day')}</button>
        <button type="button" className="kds-button" onClick={() => setOpen({ kind: 'recall' })}>{t('corvanto.kds.recall')}</button>
        <button type="button" className="kds-button" aria-label={t('corvanto.kds.settings')} onClick={() => setOpen({ kind: 'settings' })}>⚙</button>
      </header>
      {prefs.paceStrip ? (
        <ServiceStrip station={filter} thresholds={settings.thresholds} windowMin={prefs.paceWindow} disabled={saving} onWindow={(w) => save({ paceWindow: w })} />
      ) : null}
      {showsIncoming(settings.intakePoint, filter) ? (
        <IncomingOrders point={settings.intakePoint} prepDefault={settings.platformPrep} windows={windows} onNewOrders={newIncoming} />
      ) : null}
      <div className="kds-main">
        <div className="kds-board">
          {cancelledCards.length > 0 && !full ? (
            <section className="kds-cancelled" aria-label={t('corvanto.kds.cancelled_title')}>
              <h2>{t('corvanto.kds.cancelled_title')}</h2>
              <div className="kds-cancelled__cards">
                {cancelledCards.map((tk) => (
                  <article key={tk.id} className="kds-card kds-card--cancelled" role="group" aria-label={`${t('corvanto.kds.cancelled_title')}: #${tk.orderNumber ?? ''}`}>
                    <h3 className="kds-card__title">
                      {tk.orderNumber !== null ? `#${tk.orderNumber} ` : ''}{placeOf(t, tk)}{expo ? ` [${stationName(settings.stations, tk.station)}]` : ''}
                    </h3>
                    <ul className="kds-card__lines">
                      {tk.items.map((l) => <li key={l.orderItemId} className="kds-line kds-line--voided">{amountText(l)} {l.name}</li>)}
                    </ul>
                    <button type="button" className="kds-button kds-button--bump" onClick={() => setSeen(markSeen(tk.id))}>{t('corvanto.kds.seen')}</button>
                  </article>
                ))}
              </div>
            </section>
          ) : null}
          {lanes.scheduled.length > 0 && !full ? (
            <section className="kds-scheduled">
              <button type="button" className="kds-button" aria-expanded={scheduledOpen} onClick={() => setScheduledOpen((o) => !o)}>
                {t('corvanto.kds.scheduled_bar', { count: lanes.scheduled.length })}
                {earliest ? ` · ${t('corvanto.kds.scheduled_earliest', { time: formatTimeOnly(earliest) })}` : ''}
              </button>
              {scheduledOpen ? laneView('scheduled') : null}
            </section>
          ) : null}
          {full && full !== 'scheduled' ? laneView(full) : null}
          {full === 'scheduled' ? laneView('scheduled') : null}
          {!full ? <div className="kds-lanes">{(['new', 'in_progress', 'ready'] as const).map(laneView)}</div> : null}
        </div>
        {dayRows ? (
          <AllDayPanel data={dayRows} ingredients={ingredientRows} mode={prefs.allDayMode} onMode={(allDayMode) => save({ allDayMode })} modeDisabled={saving}
            scope={scope} selected={allDayRow} onSelect={setAllDayRow} onClose={toggleAllDay} />
        ) : null}
      </div>
      {open?.kind === 'recall' ? (
        <RecallDialog station={filter} courseNames={settings.courseNames} onClose={() => setOpen(null)}
          onRecall={(id) => run(id, 'ticket.recall', { ticketId: id })} />
      ) : null}
      {open?.kind === 'settings' ? <SettingsDialog prefs={prefs} loaded={prefsLoaded} saving={saving} save={save} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'details' ? (
        <OrderDetailsDialog orderId={open.orderId} onClose={() => setOpen(null)} printing={printing}
          tickets={tickets.filter((tk) => tk.orderId === open.orderId)}
          onRush={(orderId, rush) => run(orderId, 'order.set_rush', { orderId, rush })} />
      ) : null}
      {open?.kind === 'reweigh' ? (
        <MeasureDialog
          item={{ name: open.line.name, soldBy: open.line.measure ?? 'kg', priceBasis: 1, priceMinor: null }}
          mode="update"
          initialMilli={open.line.qtyMilli}
          scalePath={null}
          onConfirm={async (qtyMilli) => {
            const { ticketId, line } = open;
            // A lighter weight takes money off the line: a manager approves it here.
            await run(ticketId, 'ticket.reweigh', { ticketId, orderItemId: line.orderItemId, qtyMilli },
              (permission) => setOpen({ kind: 'approve-reweigh', ticketId, line, qtyMilli, permission }));
          }}
          onClose={() => setOpen((o) => (o?.kind === 'reweigh' ? null : o))}
        />
      ) : null}
      {open?.kind === 'approve-reweigh' ? (
        <ApprovalDialog
          what={t('corvanto.kds.reweigh_line', { amount: amountText({ ...open.line, qtyMilli: open.qtyMilli }), item: open.line.name })}
          permission={open.permission}
          onClose={() => setOpen(null)}
          onApproved={(staffId, pinProof) => {
            const { ticketId, line, qtyMilli } = open;
            setOpen(null);
            void run(ticketId, 'ticket.reweigh', { ticketId, orderItemId: line.orderItemId, qtyMilli, approval: { staffId, pinProof } });
          }}
        />
      ) : null}
      <Toasts placement="top" />
    </div>
  );
}


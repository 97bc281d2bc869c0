// The pre-orders page: the open ones grouped by pickup day in the venue's clock (the finished ones
// of the last 30 days on request), each read whole as it is opened, collecting one, and a pickup
// day's production list. The editor (taking and changing one, its deposits) is not in this build
// and says so.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useNavigate } from 'react-router-dom';

import { preOrderSlipText, productionListText, shownPreOrderNumber, slipFileBase } from '../documents/slips';
import { formatBusinessDate, formatTimeOnly, formatDateOnly, venueFormats } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ItemModifier, PreOrderProductionRow, PreOrderRow, PreOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { onAnyEvent, readSetting, readSettingOrNull } from '../platform/client';
import { useCommandSubmit } from '../staff/commands';
import { currentOrderStore } from '../platform/current-order';
import { useShellDevice } from '../platform/device';
import { failureText } from '../platform/failure-text';
import { showToast } from '../platform/toasts';
import { translate } from '../i18n/i18n';
import { printOrSaveSlip, readSlipSetup } from '../printing/slips';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { useBusyRunner } from '../ui/busy';
import { useConfirmTap } from '../ui/confirm';
import { balanceOf, collectionResult, depositsAreMoney, FINISHED_DAYS, finishedFrom, groupPreOrders, listedPreOrders, sameRowShown, zonedParts, type Group } from './rules';
import { DepositDialog, KeepDialog } from './DepositDialogs';
import { GroupedRows, type RowGroup } from './GroupedRows';
import { PreOrderEditor } from './PreOrderEditor';
import './preorders.css';

const P = 'corvanto.preorders.';
const ERASED = '\u2205';

type Venue = { money: boolean; registerOpen: boolean | null; printSlip: boolean };

async function readVenue(): Promise<Venue> {
  const [fiscal, register, slip] = await Promise.all([readSetting('fiscal.path').catch(() => null), commands.getRegister().catch(() => null), readSettingOrNull('preorders.printSlip')]);
  return { money: depositsAreMoney(fiscal ?? null), registerOpen: register === null || register.status === 'error' ? null : register.data !== null, printSlip: slip !== false };
}

const modifierText = (m: ItemModifier) => (m.kind === 'remove' ? `${translate('corvanto.order.no_prefix')} ${m.name}` : m.name);
const customerShown = (name: string | undefined) => (name === ERASED ? translate('corvanto.customers.erased_guest') : name ?? '');

// The module's switch as the last read found it. A page opened again draws its rows as the list
// answers rather than after a read of the switch, which answered after the list as often as not;
// the switch's own answer follows and corrects it.
let knownEnabled: boolean | null = null;

function useList(finished: boolean, onEvent: () => void) {
  const [rows, setRows] = useState<PreOrderRow[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [enabled, setEnabled] = useState<boolean | null>(knownEnabled);
  const asked = useRef(0);
  const after = useRef(onEvent);
  after.current = onEvent;
  const reload = useCallback(async () => {
    const mine = ++asked.current;
    const now = new Date();
    // The switch is read with the list; the first read of all waits for it, and draws both in one render.
    const switched = readSettingOrNull('preorders.enabled').then((value) => {
      knownEnabled = value === true;
      if (mine === asked.current) setEnabled(knownEnabled);
      return knownEnabled;
    });
    const [open, recent] = await Promise.all([
      commands.preOrderRows({ status: 'open', from: null, to: null, customerId: null }),
      finished ? commands.preOrderRows({ status: null, from: finishedFrom(now), to: null, customerId: null }) : Promise.resolve(null),
    ]).catch((failure: unknown) => [{ status: 'error' as const, error: String(failure) }, null] as const);
    const on = knownEnabled ?? (await switched);
    if (mine !== asked.current) return;
    const bad = open.status === 'error' ? open : recent?.status === 'error' ? recent : null;
    if (bad) {
      flushSync(() => {
        setEnabled(on);
        setFailed(failureText(bad.error, translate).detail ?? failureText(bad.error, translate).title);
      });
      return;
    }
    // Drawn in the answer's own task: left to React's scheduler, the render waited behind the
    // web view's next frame (and whatever else was queued), a frame after the answer.
    flushSync(() => {
      setEnabled(on);
      setFailed(null);
      setRows(listedPreOrders(open.status === 'ok' ? open.data : [], recent?.status === 'ok' ? recent.data : null, now));
    });
  }, [finished]);
  useEffect(() => {
    void reload();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith('pre_order.') || event.type.startsWith('customer.') || event.type === 'config.updated') void reload();
      if (event === null || event.type.startsWith('register.') || event.type === 'config.updated') after.current();
    });
  }, [reload]);
  return { rows, failed, enabled, reload };
}

// The pre-order opened from the list, read whole as it is opened: the list's rows carry what a row
// shows, and its lines, deposits and notes are read for the one opened. Read again as each new list
// answers while one is open, so an open dialog shows the deposit just taken or the edit just saved.
function useOpened(rows: PreOrderRow[] | null, openId: string | null) {
  const [whole, setWhole] = useState<PreOrderView | null>(null);
  const opening = useRef(0);
  const kept = useRef(openId);
  kept.current = openId;
  const open = useCallback(async (row: PreOrderRow, then: (pre: PreOrderView) => void) => {
    const mine = ++opening.current;
    const answer = await commands.preOrderGet({ preOrderId: row.preOrderId }).catch((failure: unknown) => ({ status: 'error' as const, error: String(failure) }));
    if (mine !== opening.current) return;
    if (answer.status === 'error') {
      const shown = failureText(answer.error, translate);
      showToast({ tone: 'error', title: translate(`${P}list_failed`, { detail: shown.detail ?? shown.title }), detail: null });
      return;
    }
    if (!answer.data) return;
    setWhole(answer.data);
    then(answer.data);
  }, []);
  useEffect(() => {
    const id = kept.current;
    if (rows === null || id === null) return;
    void commands.preOrderGet({ preOrderId: id }).then((answer) => {
      // Kept as it was shown when the read fails: the next list's answer reads it again.
      if (answer.status === 'ok' && answer.data && kept.current === answer.data.preOrderId) setWhole(answer.data);
    }, () => undefined);
  }, [rows]);
  // The latest whole read of the pre-order a dialog holds.
  const fresh = useCallback((pre: PreOrderView) => (whole?.preOrderId === pre.preOrderId ? whole : pre), [whole]);
  return { open, fresh };
}

function lineSummary(pre: PreOrderRow): string {
  const first = pre.firstLines.slice(0, 2).map((line) => `${line.qty} × ${line.name}`).join(', ');
  const more = pre.lineCount - 2;
  return more > 0 ? `${first} ${translate(`${P}lines_more`, { count: more })}` : first;
}

/** The texts every row shares, translated once a language rather than once a row. */
function rowTexts(t: (key: string) => string) {
  return { noDeposit: t(`${P}row_no_deposit`), collect: t(`${P}collect`), status: (status: string) => t(`${P}status_${status}`) };
}

type RowProps = {
  pre: PreOrderRow; withDate: boolean; writes: boolean; texts: ReturnType<typeof rowTexts>; onCollect: (pre: PreOrderRow) => void; onOpen: (pre: PreOrderRow) => void;
};

// A row draws again only when what it shows of its pre-order, its place or the language changes: a reload
// of a long list answers every pre-order anew, and rebuilds only the few rows that changed. It
// translates through the shared translator rather than a hook of its own, which thousands of rows
// would each subscribe.
const sameRow = (a: RowProps, b: RowProps) =>
  sameRowShown(a.pre, b.pre) && a.withDate === b.withDate && a.writes === b.writes && a.texts === b.texts && a.onCollect === b.onCollect && a.onOpen === b.onOpen;

const Row = memo(function Row({ pre, withDate, writes, texts, onCollect, onOpen }: RowProps) {
  const t = translate;
  const open = pre.status === 'open';
  let money: string | null = null;
  if (pre.heldMinor > 0) money = `${t(`${P}row_held`, { amount: formatMoney(pre.heldMinor) })} · ${t(`${P}row_balance`, { amount: formatMoney(balanceOf(pre)) })}`;
  else if (typeof pre.depositNoteMinor === 'number' && pre.depositNoteMinor > 0) money = t(`${P}row_recorded`, { amount: formatMoney(pre.depositNoteMinor) });
  else if (open) money = texts.noDeposit;
  return (
    <div className={open ? 'pre-row' : 'pre-row pre-row--done'}>
      <button type="button" className="pre-row__main" onClick={() => onOpen(pre)}>
        <span className="pre-row__number">{shownPreOrderNumber(pre.number)}</span>{' '}
        <span className="pre-row__when">
          <span>{formatTimeOnly(pre.pickupAt)}</span>
          {withDate ? <span className="pre-row__date"> {formatDateOnly(pre.pickupAt)}</span> : null}
        </span>{' '}
        <span className="pre-row__what">
          <span className="pre-row__name">{customerShown(pre.customerName)}</span>{' '}
          <span className="pre-row__lines">{lineSummary(pre)}</span>
        </span>{' '}
        <span className="pre-row__money">
          <span className="pre-row__total">{formatMoney(pre.totalMinor)}</span>
          {money ? <span className="pre-row__held"> {money}</span> : null}
        </span>
      </button>
      {open && writes ? <button type="button" className="till-button till-button--primary" onClick={() => onCollect(pre)}>{texts.collect}</button> : null}
      {!open ? <span className={`pre-badge pre-badge--${pre.status === 'collected' ? 'success' : 'neutral'}`}>{texts.status(pre.status)}</span> : null}
    </div>
  );
}, sameRow);

const preOrderKey = (pre: PreOrderRow) => pre.preOrderId;

function groupTitle(group: Group, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (group.key === 'later' && group.date) {
    const weekday = (new Date(`${group.date}T12:00:00Z`).getUTCDay() + 6) % 7;
    return `${t(`corvanto.reports.trends.wd${weekday}`)} ${formatBusinessDate(group.date)}`;
  }
  return t(`${P}group_${group.key}`);
}

function CollectDialog({ pre, venue, busy, onConfirm, onClose }: { pre: PreOrderView; venue: Venue; busy: boolean; onConfirm: () => void; onClose: () => void }) {
  const { t } = useT();
  const balance = balanceOf(pre);
  const blocked = pre.heldMinor > 0 && venue.registerOpen === false;
  const recorded = pre.fields.depositNoteMinor ?? 0;
  const label = busy ? t('common.working') : balance > 0 ? t(`${P}collect_and_pay`, { amount: formatMoney(balance) }) : t(`${P}collect_paid`);
  return (
    <TillDialog
      title={t(`${P}collect_title`, { number: shownPreOrderNumber(pre.number), name: customerShown(pre.fields.customerName) })}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
          <button type="button" className="till-button till-button--primary" disabled={blocked || busy} onClick={onConfirm}>{label}</button>
        </>
      }
    >
      <ul className="pre-collect">
        {pre.lines.map((line, i) => (
          <li key={i}>
            <span>{`${line.qty} × ${line.name}`}{(line.modifiers ?? []).length ? ` (${(line.modifiers ?? []).map(modifierText).join(', ')})` : ''}</span>
            <span>{formatMoney(line.lineTotalMinor)}</span>
          </li>
        ))}
        <li className="pre-collect__sum"><span>{t(`${P}total`)}</span><span>{formatMoney(pre.totalMinor)}</span></li>
        <li><span>{t(`${P}collect_deposit`)}</span><span>{formatMoney(-Math.min(pre.heldMinor, pre.totalMinor))}</span></li>
        <li className="pre-collect__sum"><span>{t(`${P}collect_balance`)}</span><span>{formatMoney(balance)}</span></li>
      </ul>
      {recorded > 0 ? <p className="pre-note">{t(`${P}collect_recorded`, { amount: formatMoney(recorded) })}</p> : null}
      <p className="pre-note">{t(`${P}collect_hint`)}</p>
      {blocked ? <p className="pre-warn" role="status">{t(`${P}register_closed`)}</p> : null}
    </TillDialog>
  );
}


/** A pre-order as it stands: its lines and money, its slip, cancelling and collecting; editing is not in this build. */
function PreOrderDialog({ pre, venue, writes, busy, onPrint, onCancel, onCollect, onDeposit, onKeep, onEdit, onClose }: {
  pre: PreOrderView; venue: Venue; writes: boolean; busy: string | null; onPrint: () => void; onCancel: () => void; onCollect: () => void;
  onDeposit: (taking: boolean) => void; onKeep: () => void; onEdit: () => void; onClose: () => void;
}) {
  const { t } = useT();
  // Past its pickup as of the moment the dialog opened.
  const [openedAt] = useState(() => Date.now());
  const pastPickup = Date.parse(pre.fields.pickupAt) <= openedAt;
  const { armed: cancelArmed, tap: tapCancel } = useConfirmTap(onCancel);
  const open = pre.status === 'open';
  const working = busy !== null;
  return (
    <TillDialog
      title={`${shownPreOrderNumber(pre.number)} ${customerShown(pre.fields.customerName)}`}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="till-button" disabled={working} onClick={onPrint}>{busy === 'print' ? t('common.working') : t(`${P}print_slip`)}</button>
          <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
          {open && writes ? <button type="button" className="till-button till-button--primary" disabled={working} onClick={onCollect}>{t(`${P}collect`)}</button> : null}
        </>
      }
    >
      {!open ? <p className={`pre-badge pre-badge--${pre.status === 'collected' ? 'success' : 'neutral'}`}>{t(`${P}status_${pre.status}`)}</p> : null}
      <p>{formatDateOnly(pre.fields.pickupAt)} {formatTimeOnly(pre.fields.pickupAt)}{pre.fields.customerPhone ? ` · ${pre.fields.customerPhone}` : ''}</p>
      <ul className="pre-collect">
        {pre.lines.map((line, i) => (
          <li key={i}>
            <span>{`${line.qty} × ${line.name}`}{(line.modifiers ?? []).length ? ` (${(line.modifiers ?? []).map(modifierText).join(', ')})` : ''}{line.note ? ` — ${line.note}` : ''}</span>
            <span>{formatMoney(line.lineTotalMinor)}</span>
          </li>
        ))}
        <li className="pre-collect__sum"><span>{t(`${P}total`)}</span><span>{formatMoney(pre.totalMinor)}</span></li>
      </ul>
      {pre.heldMinor > 0 ? <p>{t(`${P}held_line`, { held: formatMoney(pre.heldMinor), balance: formatMoney(balanceOf(pre)) })}</p> : null}
      {pre.fields.note ? <p className="pre-note">{pre.fields.note}</p> : null}
      {pre.reason ? <p className="pre-note">{t(`${P}reason_line`, { reason: pre.reason })}</p> : null}
      {venue.money && pre.deposits.length > 0 ? (
        <ul className="pre-collect" aria-label={t(`${P}deposit_title`)}>
          {pre.deposits.map((d) => (
            <li key={d.depositId}>
              <span>{`${formatBusinessDate(d.businessDate)} ${t(`${P}deposit_kind_${d.kind}`)}`}{d.method ? ` ${t(`corvanto.method.${d.method}`)}` : ''}{d.reason ? ` — ${d.reason}` : ''}</span>
              <span>{formatMoney(d.amountMinor)}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {open && writes ? (
        <div className="pre-bar">
          {venue.money && venue.registerOpen === false ? <p className="pre-warn" role="status">{t(`${P}register_closed`)}</p> : null}
          {venue.money ? (
            <button type="button" className="till-button" disabled={working || venue.registerOpen === false || pre.heldMinor >= pre.totalMinor} onClick={() => onDeposit(true)}>{t(`${P}take_deposit`)}</button>
          ) : null}
          {pre.heldMinor > 0 ? <button type="button" className="till-button" disabled={working || venue.registerOpen === false} onClick={() => onDeposit(false)}>{t(`${P}return_deposit`)}</button> : null}
          {venue.money && pre.heldMinor > 0 && pastPickup ? <button type="button" className="till-button till-button--danger" disabled={working} onClick={onKeep}>{t(`${P}keep_deposit`)}</button> : null}
        </div>
      ) : null}
      {open && writes ? (
        <div className="pre-cancel">
          <button type="button" className="till-button" disabled={working} onClick={onEdit}>{t(`${P}edit_title`)}</button>
          <button type="button" className="till-button till-button--danger" disabled={working || pre.heldMinor > 0} onClick={tapCancel}>
            {cancelArmed ? t(`${P}cancel_confirm`) : t(`${P}cancel_preorder`)}
          </button>
          {pre.heldMinor > 0 ? <p className="pre-note">{t(`${P}cancel_return_first`)}</p> : null}
        </div>
      ) : null}
    </TillDialog>
  );
}

async function printPreOrderSlip(pre: PreOrderView) {
  const setup = await readSlipSetup();
  const printedAt = new Date().toISOString();
  return printOrSaveSlip('preorder_slip', (paperWidth) => preOrderSlipText(pre, printedAt, { ...setup, paperWidth }, customerShown(pre.fields.customerName)), slipFileBase.preOrder(pre));
}

function tomorrowOf(zone: string | undefined): string {
  const today = zonedParts(new Date(), zone).date;
  return new Date(Date.parse(`${today}T12:00:00Z`) + 86_400_000).toISOString().slice(0, 10);
}

function Production() {
  const { t } = useT();
  const zone = venueFormats().timeZone;
  const today = zonedParts(new Date(), zone).date;
  const [day, setDay] = useState(() => tomorrowOf(zone));
  const [rows, setRows] = useState<PreOrderProductionRow[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const { busy, run } = useBusyRunner();
  const asked = useRef(0);
  const load = useCallback(() => {
    const mine = ++asked.current;
    commands.preOrderProduction({ day }).then((result) => {
      if (mine !== asked.current) return;
      if (result.status === 'ok') {
        setRows(result.data);
        setFailed(null);
      } else setFailed(failureText(result.error, translate).detail ?? '');
    }, (failure: unknown) => mine === asked.current && setFailed(String(failure)));
  }, [day]);
  useEffect(() => {
    load();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith('pre_order.')) load();
    });
  }, [load]);
  const print = () =>
    run('print', async () => {
      try {
        const setup = await readSlipSetup();
        const printedAt = new Date().toISOString();
        const outcome = await printOrSaveSlip('preorder_production', (paperWidth) => productionListText(day, rows ?? [], printedAt, { ...setup, paperWidth }), slipFileBase.production(day));
        showToast({ tone: 'success', title: outcome.printed ? t(`${P}production_printed`) : t(`${P}slip_saved`, { name: outcome.saved.name }), detail: null });
      } catch (failure) {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t('corvanto.order.pdf_failed'), detail: null });
      }
    });
  return (
    <section className="pre-production" aria-label={t(`${P}view_production`)}>
      <div className="pre-bar">
        <button type="button" className="till-button till-button--outline" aria-pressed={day === today} onClick={() => setDay(today)}>{t(`${P}today`)}</button>
        <button type="button" className="till-button till-button--outline" aria-pressed={day === tomorrowOf(zone)} onClick={() => setDay(tomorrowOf(zone))}>{t(`${P}tomorrow`)}</button>
        <input type="date" className="pre-date" aria-label={t(`${P}production_day_label`)} value={day} onChange={(e) => e.target.value && setDay(e.target.value)} />
        <button type="button" className="till-button" disabled={!rows || rows.length === 0 || busy !== null} onClick={() => void print()}>{busy ? t('common.working') : t(`${P}production_print`)}</button>
      </div>
      {failed !== null ? (
        <div role="alert">
          <p>{t(`${P}production_failed`)}</p>
          {failed ? <p className="pre-note">{failed}</p> : null}
          <button type="button" className="till-button" onClick={load}>{t('corvanto.floor.retry')}</button>
        </div>
      ) : rows === null ? null : rows.length === 0 ? (
        <p className="pre-note">{t(`${P}production_empty`)}</p>
      ) : (
        <ul className="pre-rows">
          {rows.map((row) => (
            <li key={`${row.brand}/${row.catalogItemId}`} className="pre-made">
              <details>
                <summary>
                  <strong>{row.qty}</strong> {row.name} <span className="pre-note">{t(`${P}production_sources`, { count: row.sources.length })}</span>
                </summary>
                <ul>
                  {row.sources.map((source, i) => (
                    <li key={`${source.preOrderId}-${i}`}>
                      {shownPreOrderNumber(source.number)} {formatTimeOnly(source.pickupAt)} {customerShown(source.customerName)} × {source.qty}
                      {source.modifiers.length ? ` · ${source.modifiers.map(modifierText).join(', ')}` : ''}
                      {source.lineNote ? <div className="pre-note">{t(`${P}production_line_note`, { note: source.lineNote })}</div> : null}
                      {source.note ? <div className="pre-note">{t(`${P}production_note`, { note: source.note })}</div> : null}
                    </li>
                  ))}
                </ul>
              </details>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function PreOrdersPage() {
  const { t, language } = useT();
  const navigate = useNavigate();
  const staff = useStaffState();
  const reads = holdsPermission('preorders.read', staff);
  const writes = holdsPermission('preorders.write', staff);
  const [view, setView] = useState<'list' | 'production'>('list');
  const [finished, setFinished] = useState(false);
  const [venue, setVenue] = useState<Venue>({ money: true, registerOpen: null, printSlip: true });
  const [collecting, setCollecting] = useState<PreOrderView | null>(null);
  const [editing, setEditing] = useState<{ pre: PreOrderView | null } | null>(null);
  const [shown, setShown] = useState<PreOrderView | null>(null);
  const [depositing, setDepositing] = useState<{ pre: PreOrderView; taking: boolean } | null>(null);
  const [keeping, setKeeping] = useState<PreOrderView | null>(null);
  const { deviceId } = useShellDevice();
  const { submit, approvalUi } = useCommandSubmit(deviceId, async () => undefined);
  const { busy, run } = useBusyRunner();
  const rereadVenue = useCallback(() => {
    void readVenue().then(setVenue, () => undefined);
  }, []);
  useEffect(rereadVenue, [rereadVenue]);
  const { rows, failed, enabled, reload } = useList(finished, rereadVenue);
  // Grouped once a read, for the moment it was answered: a dialog opening or a tap elsewhere on
  // the page does not sort and group every row again.
  const zone = venueFormats().timeZone;
  const groups = useMemo(() => (rows ? groupPreOrders(rows, new Date(), zone) : []), [rows, zone]);
  const { open, fresh } = useOpened(rows, shown?.preOrderId ?? collecting?.preOrderId ?? depositing?.pre.preOrderId ?? keeping?.preOrderId ?? null);
  const openRow = useCallback((row: PreOrderRow) => void open(row, setShown), [open]);
  const collectRow = useCallback((row: PreOrderRow) => void open(row, setCollecting), [open]);
  const texts = useMemo(() => rowTexts(translate), [language]);
  const listed = useMemo(() => groups.map((group): RowGroup<PreOrderRow> & { group: Group } => ({
    group, key: `${group.key}-${group.date ?? ''}`, label: groupTitle(group, t), rows: group.rows,
    heading: (
      <>
        {groupTitle(group, t)}
        {group.key === 'overdue' ? <span className="pre-badge pre-badge--warning"> {t(`${P}overdue_badge`, { count: group.rows.length })}</span> : null}
      </>
    ),
  })), [groups, t]);
  const drawRow = useCallback((pre: PreOrderRow, { group }: { group: Group }) => (
    <Row pre={pre} withDate={group.key === 'overdue' || group.key === 'done'} writes={writes} texts={texts} onCollect={collectRow} onOpen={openRow} />
  ), [writes, texts, collectRow, openRow]);
  // The same element while its groups and row drawing stand: a dialog opening or the venue's read
  // answering draws the page again, and leaves the list as it is.
  const list = useMemo(() => <GroupedRows groups={listed} rowKey={preOrderKey} renderRow={drawRow} />, [listed, drawRow]);

  const title = <h1 className="pre__title">{t(`${P}title`)}</h1>;
  if (enabled === null) return <div className="pre">{title}</div>;
  if (!reads) return <div className="pre">{title}<p>{t(`${P}not_yours`)}</p></div>;
  if (!enabled) return <div className="pre">{title}<p>{t(`${P}module_off`)}</p></div>;

  const collect = (pre: PreOrderView) =>
    run('collect', async () => {
      const result = collectionResult(await submit('pre_order.collect', { preOrderId: pre.preOrderId }, t(`${P}collect`)));
      if (!result) return;
      setCollecting(null);
      if (result.closed) {
        showToast({ tone: 'success', title: t(`${P}collected_paid_toast`), detail: null });
        await reload();
        return;
      }
      currentOrderStore.setOrderId(result.orderId);
      currentOrderStore.setPayOnOpen(result.orderId);
      navigate('/');
    });

  const cancel = (pre: PreOrderView) =>
    run('cancel', async () => {
      if (!(await submit('pre_order.cancel', { preOrderId: pre.preOrderId }, t(`${P}cancel_preorder`)))) return;
      setShown(null);
      await reload();
    });
  const printSlip = (pre: PreOrderView) =>
    run('print', async () => {
      try {
        const outcome = await printPreOrderSlip(fresh(pre));
        showToast({ tone: 'success', title: outcome.printed ? t(`${P}slip_printed`) : t(`${P}slip_saved`, { name: outcome.saved.name }), detail: null });
      } catch (failure) {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t('corvanto.order.pdf_failed'), detail: null });
      }
    });

  return (
    <div className="pre">
      <header className="pre__header">
        {title}
        <div className="pre-bar" role="group">
          <button type="button" className="till-button till-button--outline" aria-pressed={view === 'list'} onClick={() => setView('list')}>{t(`${P}view_list`)}</button>
          <button type="button" className="till-button till-button--outline" aria-pressed={view === 'production'} onClick={() => setView('production')}>{t(`${P}view_production`)}</button>
          {writes ? <button type="button" className="till-button till-button--primary" onClick={() => setEditing({ pre: null })}>{t(`${P}new_button`)}</button> : null}
        </div>
      </header>
      {view === 'production' ? (
        <Production />
      ) : (
        <section className="pre-listing" aria-label={t(`${P}view_list`)}>
          <label className="settings-switch pre-finished">
            <input type="checkbox" checked={finished} onChange={(e) => setFinished(e.target.checked)} />
            <span>{t(`${P}show_done`, { days: FINISHED_DAYS })}</span>
          </label>
          {failed !== null ? (
            <p role="alert">{t(`${P}list_failed`, { detail: failed })}</p>
          ) : rows !== null && rows.length === 0 ? (
            <p className="pre-note">{t(writes ? `${P}empty_offer` : `${P}empty_plain`)}</p>
          ) : (
            list
          )}
        </section>
      )}
      {shown ? (
        <PreOrderDialog
          pre={fresh(shown)}
          venue={venue}
          onDeposit={(taking) => setDepositing({ pre: fresh(shown), taking })}
          onKeep={() => setKeeping(fresh(shown))}
          onEdit={() => {
            setEditing({ pre: fresh(shown) });
            setShown(null);
          }}
          writes={writes}
          busy={busy}
          onPrint={() => void printSlip(shown)}
          onCancel={() => void cancel(shown)}
          onCollect={() => {
            setShown(null);
            setCollecting(fresh(shown));
          }}
          onClose={() => setShown(null)}
        />
      ) : null}
      {depositing ? (
        <DepositDialog pre={depositing.pre} taking={depositing.taking} registerOpen={venue.registerOpen} submit={submit} onClose={() => setDepositing(null)}
          onDone={() => {
            setDepositing(null);
            rereadVenue();
            void reload();
          }} />
      ) : null}
      {keeping ? (
        <KeepDialog pre={keeping} submit={submit} onClose={() => setKeeping(null)}
          onDone={() => {
            setKeeping(null);
            setShown(null);
            void reload();
          }} />
      ) : null}
      {collecting ? <CollectDialog pre={fresh(collecting)} venue={venue} busy={busy === 'collect'} onConfirm={() => void collect(collecting)} onClose={() => setCollecting(null)} /> : null}
      {editing ? (
        <PreOrderEditor pre={editing.pre} money={venue.money} submit={submit} onClose={() => setEditing(null)}
          onSaved={async (created) => {
            setEditing(null);
            await reload();
            if (created === null) return;
            showToast({ tone: 'success', title: t(`${P}created_toast`), detail: null });
            if (!venue.printSlip) return;
            const fresh = await commands.preOrderGet({ preOrderId: created }).catch(() => null);
            if (fresh?.status === 'ok' && fresh.data) void printSlip(fresh.data);
          }} />
      ) : null}
      {approvalUi}
    </div>
  );
}

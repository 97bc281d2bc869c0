// The log tab's rules: what a filter change asks the event log for, and each event's label and
// detail in the log's own words.
import type { EventLogRow } from '../../generated/records';
import { eventLine, type Translate } from '../../format/event-line';
import type { DateRange } from '../frame/ranges';

export const ANY = '__any__';
export const SYSTEM_ACTORS: readonly string[] = ['system'];

export type LogFilters = { range: DateRange; kind: string; actor: string; query: string };

/** The event log's and the kind counts' arguments; "All time" sends no dates. */
export function logRequest(f: LogFilters) {
  const all = f.range.preset === 'all';
  const query = f.query.trim();
  const base = { from: all ? null : (f.range.from ?? null), to: all ? null : (f.range.to ?? null), actorStaffId: f.actor === ANY ? null : f.actor, query: query === '' ? null : query };
  return { log: { ...base, types: f.kind === ANY ? [] : [f.kind] }, counts: base };
}

export type Describe = { t: Translate; money: (minor: number) => string; staffName: (id: string) => string | undefined; methodLabel: (id: string) => string | undefined };

/** An event's label and its detail (the parts joined by " · "; null without any). */
export function describe(row: Pick<EventLogRow, 'eventType' | 'payload'>, d: Describe): { label: string; detail: string | null } {
  const { t } = d;
  const { label, detail } = eventLine(row.eventType, row.payload, t, {
    money: d.money,
    method: (tender) => {
      const id = tender.methodId ?? tender.method;
      return d.methodLabel(id) ?? id;
    },
    station: (station) => station,
    kitchenState: (state) => {
      const key = state === 'served' ? 'corvanto.kds.served' : `corvanto.kds.lane.${state}`;
      const text = t(key);
      return text === key ? state : text;
    },
    staffName: d.staffName,
  });
  return { label, detail };
}

/** The acting person: a system actor's label, else the stored name, else the id. */
export function actorOf(row: Pick<EventLogRow, 'actorStaffId' | 'actorName'>, t: Translate): string {
  if (SYSTEM_ACTORS.includes(row.actorStaffId)) return t('corvanto.event_log.system_actor');
  return row.actorName ?? row.actorStaffId;
}

/** The payload written out indented by two spaces, the stored text when it does not parse. */
export function rawPayload(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

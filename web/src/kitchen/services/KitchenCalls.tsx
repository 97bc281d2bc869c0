// The till's side of a call from the kitchen: a dialog nobody can close until a waiter answers
// "On my way", which clears the call. A failed ticket read keeps the calls last known, marked as
// not refreshed, and the next event reads again: a failure never reads as "nobody is calling".
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { commands } from '../../generated/bindings';
import { translate } from '../../i18n/i18n';
import { useT } from '../../i18n/react';
import { raiseAlert } from '../../notify/alerts';
import { useDeviceId } from '../../platform/device';
import { useCommandSubmit } from '../../staff/commands';
import { playChime } from '../chime';
import { readStationNames } from '../../venue/stations';
import { stationName, type Station } from '../../venue/stations';
import type { Ticket } from '../lanes';
import { kitchenNotice } from '../notice';
import { callDishes, callHeading, callReason, callsTitle, openCalls, type Call } from './calls';
import { onAnyEvent } from '../../platform/client';

export function KitchenCalls() {
  const { t } = useT();
  const [calls, setCalls] = useState<Call[]>([]);
  const [stale, setStale] = useState(false);
  const [stations, setStations] = useState<Station[]>([]);
  const [answering, setAnswering] = useState<string | null>(null);
  const known = useRef(new Set<string>());
  const stationsRef = useRef<Station[]>([]);
  const staleRef = useRef(false);
  const live = useRef(true);

  const read = useCallback(() => {
    void commands.getKdsTickets({ station: null, includeServed: false }).then(
      (result) => {
        if (!live.current) return;
        if (result.status !== 'ok') {
          staleRef.current = true;
          setStale(true);
          return;
        }
        const next = openCalls(result.data.filter((tk: Ticket) => tk.flags.length > 0));
        const open = new Set(next.map((c) => c.flag.id));
        for (const id of [...known.current]) if (!open.has(id)) known.current.delete(id);
        for (const call of next) {
          if (known.current.has(call.flag.id)) continue;
          known.current.add(call.flag.id);
          const station = stationName(stationsRef.current, call.ticket.station);
          void raiseAlert({
            key: `kitchen:${call.flag.id}`,
            kind: 'kitchen',
            title: translate('corvanto.kds.flag_alert_title', { station }),
            body: `${callHeading(translate, call.ticket)} · ${callReason(translate, call, stationsRef.current)}`,
            orderId: call.ticket.orderId,
          });
        }
        staleRef.current = false;
        setStale(false);
        setCalls(next);
      },
      () => {
        if (!live.current) return;
        staleRef.current = true;
        setStale(true);
      },
    );
  }, []);

  useEffect(() => {
    live.current = true;
    queueMicrotask(() => {
      void readStationNames().then((list) => {
        stationsRef.current = list;
        if (live.current) setStations(list);
      });
      read();
    });
    const stop = onAnyEvent((event) => {
      const type = event?.type ?? null;
      if (type === 'ticket.flagged') playChime('alarm');
      // A call raised among lost events is found by reading again; it rings no chime, as its moment passed.
      if (event === null || type === 'ticket.flagged' || type === 'ticket.flag_cleared' || staleRef.current) read();
    });
    return () => {
      live.current = false;
      stop();
    };
  }, [read]);

  // When the list gets shorter, its scroll is pulled back to the new end.
  const list = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    const el = list.current;
    if (el && el.scrollTop > el.scrollHeight - el.clientHeight) el.scrollTop = Math.max(0, el.scrollHeight - el.clientHeight);
  }, [calls.length]);

  // The answer goes the way every till command goes: a refusal is shown by the submission, an
  // approval asked for names the dialog's title, and the call stays until the master clears it.
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => undefined);
  const answer = async (flagId: string) => {
    if (answering !== null) return;
    setAnswering(flagId);
    const outcome = await submit('ticket.flag_clear', { flagId }, callsTitle(t, calls, stations)).catch(() => null);
    if (!live.current) return;
    setAnswering(null);
    if (outcome) {
      kitchenNotice('success', t('corvanto.kds.flag_ack_toast'));
      read();
    }
  };

  if (calls.length === 0) return approvalUi;
  const many = calls.length > 1;
  const title = callsTitle(t, calls, stations);
  return (
    <>
    <div className="kitchen-calls">
      <div className="kitchen-calls__dialog" role="dialog" aria-modal="true" aria-labelledby="kitchen-calls-title">
        <h2 id="kitchen-calls-title" className="kitchen-calls__title">
          <span aria-hidden="true">⚠</span> {title}
        </h2>
        {stale ? <p className="kitchen-calls__stale" role="status">{t('common.refresh_failed')}</p> : null}
        <ul ref={list} className="kitchen-calls__list">
          {calls.map((call) => {
            const dishes = callDishes(call);
            return (
              <li key={call.flag.id} className="kitchen-calls__call">
                <div>
                  <strong>{callHeading(t, call.ticket)}</strong>
                  {many ? <span className="kitchen-calls__station"> {stationName(stations, call.ticket.station)}</span> : null}
                </div>
                <div className="kitchen-calls__reason">{callReason(t, call, stations)}</div>
                {dishes ? <div>{t('corvanto.kds.flag_alert_dishes', { items: dishes })}</div> : null}
                <button type="button" className="kds-button kds-button--bump" disabled={answering !== null} onClick={() => void answer(call.flag.id)}>
                  {answering === call.flag.id ? t('common.working') : t('corvanto.kds.flag_alert_ack')}
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </div>
    {approvalUi}
    </>
  );
}

// Bringing a served ticket back to "Ready".
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { ageText } from './age';
import { clock } from './clock';
import { Dialog } from './Dialog';
import { isVoided, type Ticket } from './lanes';
import { recallList } from './recall';
import { amountText, courseName, placeOf } from './text';

export function RecallDialog({ station, courseNames, onRecall, onClose }: {
  station: string | null;
  courseNames: readonly string[] | null;
  onRecall: (ticketId: string) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useT();
  const [read, setRead] = useState<{ list: Ticket[]; at: number } | 'failed' | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const load = useCallback(() => {
    void commands.getKdsTickets({ station: null, includeServed: true }).then(
      (r) => setRead(r.status === 'ok' ? { list: recallList(r.data, station), at: clock().now() } : 'failed'),
      () => setRead('failed'),
    );
  }, [station]);
  useEffect(load, [load]);
  const recall = async (id: string) => {
    if (busy.has(id)) return;
    setBusy((b) => new Set(b).add(id));
    const done = await onRecall(id);
    setBusy((b) => new Set([...b].filter((other) => other !== id)));
    if (done) onClose();
  };
  return (
    <Dialog title={t('corvanto.kds.recall_title')} onClose={onClose}>
      {read === null ? <p>{t('common.loading')}</p> : null}
      {read === 'failed' ? (
        <div role="alert">
          <p>{t('corvanto.kds.recall_failed')}</p>
          <button type="button" className="kds-button" onClick={load}>{t('common.retry')}</button>
        </div>
      ) : null}
      {read !== null && read !== 'failed' && read.list.length === 0 ? <p>{t('corvanto.kds.recall_empty')}</p> : null}
      {read !== null && read !== 'failed' ? (
        <ul className="kds-recall">
          {read.list.map((tk) => {
            const ago = ageText((read.at - Date.parse(tk.servedAt!)) / 60_000);
            return (
              <li key={tk.id} className="kds-recall__row">
                <div>
                  <strong>
                    {tk.orderNumber !== null ? `#${tk.orderNumber} ` : ''}
                    {placeOf(t, tk)}
                    {tk.course !== null ? ` · ${courseName(t, courseNames, tk.course)}` : ''}
                  </strong>{' '}
                  <span>{t('corvanto.kds.served_ago', { ago: t(ago.key, ago.values) })}</span>
                  <p>{tk.items.filter((l) => !isVoided(l)).map((l) => `${amountText(l)} ${l.name}`).join(' · ')}</p>
                </div>
                <button type="button" className="kds-button" disabled={busy.has(tk.id)} onClick={() => void recall(tk.id)}>
                  {busy.has(tk.id) ? t('common.working') : t('corvanto.kds.back_to_ready')}
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
    </Dialog>
  );
}

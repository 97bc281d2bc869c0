// "Add these to the order?": a scanned ticket's lines, at the ticket's prices, before any is added.
import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import type { Ticket } from '../../scanner/recognize';
import { TillDialog } from '../../ui/Dialog';
import '../../ui/entry.css';

export function TicketDialog({ ticket, onAdd, onDiscard }: { ticket: Ticket; onAdd: () => void; onDiscard: () => void }) {
  const { t } = useT();
  const total = ticket.lines.reduce((sum, l) => sum + l.qty * l.unitPriceMinor, 0);
  return (
    <TillDialog title={t('corvanto.scan.confirm_title')} onClose={onDiscard} footer={
      <>
        <button type="button" className="till-button till-button--outline" onClick={onDiscard}>{t('corvanto.scan.confirm_discard')}</button>
        <button type="button" className="till-button till-button--primary" onClick={onAdd}>{t('corvanto.scan.confirm_add')}</button>
      </>
    }>
      <p className="entry-muted">{t('corvanto.scan.confirm_hint')}</p>
      <ul className="scan-ticket">
        {ticket.lines.map((line, i) => (
          <li key={`${line.sku}-${i}`} className="scan-ticket__line">
            <span>
              <strong>{line.name}</strong>
              <span className="entry-muted"> {line.sku}{line.minimumAge ? ` · ${t('corvanto.scan.confirm_age', { age: line.minimumAge })}` : ''}</span>
            </span>
            <span>× {line.qty}</span>
            <span>{formatMoney(line.qty * line.unitPriceMinor)}</span>
          </li>
        ))}
      </ul>
      <p className="entry-total">{t('corvanto.scan.confirm_total', { total: formatMoney(total) })}</p>
      <p className="entry-muted">{t('corvanto.scan.confirm_from', { src: ticket.src })}</p>
    </TillDialog>
  );
}

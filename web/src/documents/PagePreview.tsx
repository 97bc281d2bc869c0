// A page document drawn on screen in the blocks the PDF prints, from the same page document: the
// sheet is scaled to the column, one millimetre being a share of the column's width.
import { PAGE_ACCENTS, SHEETS, type PageDoc, type PageRow } from './page';
import './page-preview.css';

function Rows({ rows }: { rows: PageRow[] }) {
  return (
    <dl className="page-preview__rows">
      {rows.map((r, i) => (
        <div key={i}>
          <dt>{r.label}</dt>
          <dd>{r.value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function PagePreview({ doc, label, logoLabel }: { doc: PageDoc; label: string; logoLabel: string }) {
  const sheet = SHEETS[doc.sheet];
  // The sheet's millimetre and the accent colour are set by class (settings/printers/printers.css).
  const accent = doc.layout.accent && doc.layout.accent in PAGE_ACCENTS ? doc.layout.accent : 'none';
  const compact = doc.layout.density === 'compact';
  const [first, ...rest] = doc.headerLines;
  const vatColumn = doc.items.some((i) => i.vatRate !== null);
  return (
    <div className="page-preview-frame">
      <div className={`page-preview page-preview--${doc.sheet} page-preview--accent-${accent}${compact ? ' page-preview--compact' : ''}`}
        style={{ aspectRatio: `${sheet.width} / ${sheet.height}` }} role="img" aria-label={label}>
        <header className={`page-preview__header page-preview__header--${doc.layout.header ?? 'centered'}`}>
          {doc.logo ? <img className="page-preview__logo" src={doc.logo} alt={logoLabel} /> : null}
          <div>
            {first ? <p className="page-preview__venue">{first}</p> : null}
            {rest.map((line, i) => <p key={i} className="page-preview__muted">{line}</p>)}
          </div>
        </header>
        <div className="page-preview__title">
          <strong>{doc.title}</strong>
          {doc.banner ? <span className="page-preview__banner">{doc.banner}</span> : null}
        </div>
        <div className="page-preview__columns">
          <Rows rows={doc.metaRows} />
          <div>
            <Rows rows={doc.guestRows} />
            {doc.billTo ? (
              <div>
                <p className="page-preview__muted">{doc.billTo.heading}</p>
                {doc.billTo.lines.map((l, i) => <p key={i}>{l}</p>)}
              </div>
            ) : null}
          </div>
        </div>
        <table className="page-preview__items">
          <thead>
            <tr>
              <th>{doc.columns.item}</th>
              <th>{doc.columns.qty}</th>
              {vatColumn ? <th>{doc.columns.vatRate}</th> : null}
              <th>{doc.columns.unitPrice}</th>
              <th>{doc.columns.total}</th>
            </tr>
          </thead>
          <tbody>
            {doc.items.map((item, i) => (
              <tr key={i}>
                <td>
                  {item.title}
                  {item.sublines.map((s, j) => <span key={j} className="page-preview__subline">{s.text}{s.amount ? ` ${s.amount}` : ''}</span>)}
                </td>
                <td>{item.qty}</td>
                {vatColumn ? <td>{item.vatRate}</td> : null}
                <td>{item.unitPrice}</td>
                <td>{item.total}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="page-preview__totals-row">
          {doc.vat ? (
            <table className="page-preview__vat">
              <thead><tr>{doc.vat.headings.map((h) => <th key={h}>{h}</th>)}</tr></thead>
              <tbody>{doc.vat.rows.map((r, i) => <tr key={i}>{r.map((c, j) => <td key={j}>{c}</td>)}</tr>)}</tbody>
            </table>
          ) : <span />}
          <div className="page-preview__totals">
            {doc.totalRows.map((r, i) => (
              <div key={i} className={i === doc.totalRows.length - 1 ? 'page-preview__total' : ''}><span>{r.label}</span><span>{r.value}</span></div>
            ))}
            {doc.paymentRows.map((r, i) => <div key={`p${i}`} className="page-preview__muted"><span>{r.label}</span><span>{r.value}</span></div>)}
          </div>
        </div>
        {doc.payment ? (
          <section className="page-preview__payment">
            <p className="page-preview__payment-heading">{doc.payment.heading.toUpperCase()}</p>
            <Rows rows={doc.payment.rows} />
            {doc.payment.accounts.map((a, i) => (
              <div key={i}>
                <strong>{a.heading}</strong>
                {a.lines.map((l, j) => <p key={j}>{l}</p>)}
              </div>
            ))}
          </section>
        ) : null}
        {doc.messages.map((m, i) => <p key={i} className="page-preview__message">{m}</p>)}
        {doc.notes ? <p className="page-preview__muted">{doc.notes}</p> : null}
        {doc.signature ? <p className="page-preview__signature">{doc.signature}</p> : null}
        {doc.footerLines.map((l, i) => <p key={i} className="page-preview__footer">{l}</p>)}
        {doc.layout.pageNumbers !== false ? <p className="page-preview__number">{`${doc.pageWord} 1 / 1`}</p> : null}
      </div>
    </div>
  );
}

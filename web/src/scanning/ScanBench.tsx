// The scanning tab's "Test": one scan captured exactly as it arrived, and what the terminal would
// make of it. Nothing here touches an order.
import QRCode from 'qrcode';
import { useEffect, useState } from 'react';

import { moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { compareScan, ean13Modules, identifyCode, urlFault, type CodeFinding, type Comparison } from './bench';
import { checkPayload, type PayloadCheck } from './payload-check';
import type { ScanDiagnostic } from '../scanner/capture';
import { useSerialScanner, useWedgeScanner } from '../scanner/hooks';
import { isRefusal, layoutProblem, readWeightLabel, recognize } from '../scanner/recognize';
import { serialIdleMs, type ScanSettings } from '../scanner/settings';
import { readHit } from '../scanner/queue';
import { code128Modules, COMMON_LAYOUT, gs1Sample, sampleTicket, scaleLabel, ticketText, type Gs1SampleInput } from './samples';
import { commands } from '../generated/bindings';
import { itemsOf, member, nameOf } from '../order/catalog/catalog-walk';
import { Choice, FieldRow } from '../ui/settings-rows';

type T = (key: string, values?: Record<string, unknown>) => string;

function Arrived({ text, d, expected }: { text: string; d: ScanDiagnostic; expected: string | null }) {
  const { t } = useT();
  const chars = [...text].length;
  const fault = urlFault(text);
  const rows: [string, string][] = [
    [t('corvanto.scan_bench.text'), text],
    [t('corvanto.scan_bench.by'), t(`corvanto.scan_bench.by_${d.transport}`)],
    [t('corvanto.scan_bench.chars'), String(chars)],
  ];
  if (d.bytes) rows.push([t('corvanto.scan_bench.bytes'), String(d.bytes.length)]);
  if (d.elapsedMs !== null) rows.push([t('corvanto.scan_bench.took'), `${Math.round(d.elapsedMs)} ms`]);
  if (d.maxGapMs !== null) rows.push([t('corvanto.scan_bench.gap'), `${Math.round(d.maxGapMs)} ms`]);
  rows.push([t('corvanto.scan_bench.ended'), d.terminatedBy]);
  return (
    <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.arrived')}>
      <p className="settings-block__title">{t('corvanto.scan_bench.arrived')}</p>
      <dl className="scan-bench__facts">
        {rows.map(([label, value]) => (
          <div key={label}><dt>{label}</dt><dd>{value}</dd></div>
        ))}
      </dl>
      {d.bytes && d.bytes.length !== chars ? <p className="settings-row__hint">{t('corvanto.scan_bench.multibyte')}</p> : null}
      {d.transport === 'wedge' && d.terminatedBy === 'idle' ? <p className="settings-warning">{t('corvanto.scan_bench.no_terminator')}</p> : null}
      {fault ? (
        <p className="settings-warning">
          {fault.offending.length ? t('corvanto.scan_bench.url_chars', { chars: fault.offending.map((c) => (c === ' ' ? '␣' : c)).join(' ') }) : t('corvanto.scan_bench.url_shape')}{' '}
          {t(d.transport === 'serial' ? 'corvanto.scan_bench.url_serial' : 'corvanto.scan_bench.url_wedge')}
        </p>
      ) : null}
      {expected !== null ? <SelfTest comparison={compareScan(expected, text)} /> : <p className="settings-row__hint">{t(d.nonAscii ? 'corvanto.scan_bench.non_ascii' : 'corvanto.scan_bench.ascii')}</p>}
    </section>
  );
}

function SelfTest({ comparison: c }: { comparison: Comparison }) {
  const { t } = useT();
  if (c.identical) return <p role="status">{t('corvanto.scan_bench.identical')}</p>;
  if (c.tooLong) return <p role="status">{t('corvanto.scan_bench.too_long')}</p>;
  const rows = [
    ...c.substitutions.map((x) => t('corvanto.scan_bench.substituted', { expected: x.expected, actual: x.actual, count: x.count })),
    ...c.deadKeys.map((x) => t('corvanto.scan_bench.dead_key', { expected: x.expected, next: x.combinedWith, actual: x.actual, count: x.count })),
    ...c.dropped.map((x) => t('corvanto.scan_bench.dropped', { char: x.char, count: x.count })),
    ...c.added.map((x) => t('corvanto.scan_bench.added', { char: x.char, count: x.count })),
  ];
  return (
    <div role="status">
      <p>{t('corvanto.scan_bench.counts', { sent: c.expectedLength, arrived: c.actualLength })}{c.actualLength < c.expectedLength ? ` ${t('corvanto.scan_bench.lost', { count: c.expectedLength - c.actualLength })}` : ''}</p>
      <ul>{rows.map((row) => <li key={row}>{row}</li>)}</ul>
      {c.deadKeys.length > 0 ? <p className="settings-warning">{t('corvanto.scan_bench.dead_key_hint')}</p> : null}
    </div>
  );
}

/** A linear symbol drawn from its modules, with a quiet zone either side. */
function Ean13({ modules, label, quiet = 11 }: { modules: string; label: string; quiet?: number }) {
  return (
    <svg role="img" aria-label={label} viewBox={`0 0 ${modules.length + 2 * quiet} 60`} width={(modules.length + 2 * quiet) * 3} height={120} className="scan-bench__symbol">
      <rect width="100%" height="100%" fill="#fff" />
      {[...modules].map((bit, x) => (bit === '1' ? <rect key={x} x={x + quiet} y={4} width={1} height={52} fill="#000" /> : null))}
    </svg>
  );
}

function codeText(found: CodeFinding, t: T): string[] {
  const gtinLines = (g: NonNullable<Extract<CodeFinding, { kind: 'gtin' }>['gtin']>) => [
    t('corvanto.scan_bench.gtin', { name: g.name }),
    t(g.checkOk ? 'corvanto.scan_bench.check_ok' : 'corvanto.scan_bench.check_bad'),
    ...(g.prefix ? [t(`corvanto.scan_bench.prefix_${g.prefix}`)] : []),
    ...(g.name === 'ITF-14' ? [t('corvanto.scan_bench.carton')] : []),
  ];
  switch (found.kind) {
    case 'aim': return [t('corvanto.scan_bench.aim', { symbology: found.symbology }), ...(found.gtin ? gtinLines(found.gtin) : []), t('corvanto.scan_bench.aim_warning')];
    case 'gtin': return gtinLines(found.gtin);
    case 'isbn10': return [t('corvanto.scan_bench.isbn10')];
    case 'digits': return [t(found.addOn ? 'corvanto.scan_bench.add_on' : 'corvanto.scan_bench.odd_digits', { count: found.length })];
    case 'code39': return [t('corvanto.scan_bench.code39')];
    case 'text': return [t('corvanto.scan_bench.text_code')];
  }
}

function PayloadReport({ check }: { check: PayloadCheck }) {
  const { t } = useT();
  const notes = check.problems.length - check.blocking;
  return (
    <div className="settings-block" role="region" aria-label={t('corvanto.scan_bench.payload')}>
      <p className="settings-block__title">{t('corvanto.scan_bench.payload')}</p>
      {check.blocking > 0 ? (
        <p className="settings-warning">{t('corvanto.scan_bench.payload_errors', { count: check.blocking })} {t('corvanto.scan_bench.payload_whole')}</p>
      ) : notes > 0 ? (
        <p>{t('corvanto.scan_bench.payload_notes', { count: notes })}</p>
      ) : (
        <p>{t('corvanto.scan_bench.payload_ok', { version: 1 })}</p>
      )}
      {check.problems.some((p) => p.code === 'renamed') ? <p className="settings-warning">{t('corvanto.scan_bench.payload_renamed')}</p> : null}
      {check.tooLong ? <p className="settings-row__hint">{t('corvanto.scan_bench.payload_long')}</p> : null}
      {check.lines.length > 0 ? (
        <ol className="scan-bench__json" aria-label={t('corvanto.scan_bench.payload_lines')}>
          {check.lines.map((line, i) => (
            <li key={i} className={line.severity ? `scan-bench__json--${line.severity}` : undefined}
              aria-label={line.severity ? `${t(line.severity === 'error' ? 'corvanto.scan_bench.error' : 'corvanto.scan_bench.info')}: ${line.text.trim()}` : undefined}>
              <span aria-hidden="true" className="scan-bench__mark">{line.severity === 'error' ? '✕' : line.severity === 'info' ? 'i' : ''}</span>
              <code>{line.text}</code>
            </li>
          ))}
        </ol>
      ) : null}
      <ul>
        {check.problems.map((p, i) => (
          <li key={i}>
            <span className="settings-badge">{t(p.severity === 'error' ? 'corvanto.scan_bench.error' : 'corvanto.scan_bench.info')}</span>{' '}
            {p.at !== undefined && p.at >= 0 ? `${t('corvanto.scan_bench.line', { line: p.at + 1 })} · ` : ''}<code>{p.path || '—'}</code> {t(`corvanto.scan_bench.problem_${p.code}`)}
            {p.expected ? ` · ${t('corvanto.scan_bench.expected', { value: p.expected })}` : ''}
            {p.found ? ` · ${t('corvanto.scan_bench.found', { value: p.found })}` : ''}
            {p.was ? ` · ${t('corvanto.scan_bench.was', { value: p.was })}` : ''}
          </li>
        ))}
      </ul>
    </div>
  );
}

function Reading({ subject, settings }: { subject: string; settings: ScanSettings }) {
  const { t } = useT();
  if (subject === '') return <p>{t('corvanto.scan_bench.nothing')}</p>;
  const money = moneySettings();
  const verdict = recognize(subject, { currency: money.currency, digits: money.digits, sources: settings.sources }, settings.recognizers);
  const label = readWeightLabel(subject, settings);
  const payload = checkPayload(subject, { currency: money.currency, sources: settings.sources });
  const chain = verdict === null ? t('corvanto.scan_bench.unclaimed')
    : isRefusal(verdict) ? `${t('corvanto.scan_bench.refused')}: ${t(`corvanto.scan.rejected.${verdict.refused}`, verdict.params ?? {})}`
    : t('corvanto.scan_bench.ticket', { recognizer: verdict.recognizer, src: verdict.src, count: verdict.lines.length });
  return (
    <>
      {label ? (
        <div className="settings-block" role="status">
          <p className="settings-block__title">{t(label.kind === 'gs1' ? 'corvanto.scan_bench.label_gs1' : 'corvanto.scan_bench.label_instore')}</p>
          <p>{t('corvanto.scan_bench.label_product', { code: label.itemCode, amount: 'qtyMilli' in label ? `${label.qtyMilli / 1000}${'unit' in label ? ` ${label.unit}` : ''}` : label.priceMinor })}</p>
          <p className="settings-row__hint">{t('corvanto.scan_bench.label_wins', { verdict: chain })}</p>
        </div>
      ) : (
        <div className="settings-block" role="status">
          <p className="settings-block__title">{chain}</p>
          {verdict !== null && !isRefusal(verdict) ? (
            <ul>{verdict.lines.map((l, i) => <li key={i}>{l.name} · {l.sku}{l.minimumAge ? ` · ${l.minimumAge}+` : ''} · × {l.qty} · {l.unitPriceMinor}</li>)}</ul>
          ) : null}
        </div>
      )}
      {payload ? <PayloadReport check={payload} /> : null}
      {payload === null && (verdict === null || isRefusal(verdict)) ? (
        <div className="settings-block">
          <p className="settings-block__title">{t('corvanto.scan_bench.identify')}</p>
          <ul>{codeText(identifyCode(subject), t).map((line) => <li key={line}>{line}</li>)}</ul>
          <p className="settings-row__hint">{t('corvanto.scan_bench.no_price')}</p>
        </div>
      ) : null}
    </>
  );
}

function SelfTestButton({ armedFor, text, onArm }: { armedFor: string | null; text: string | null; onArm: (text: string | null) => void }) {
  const { t } = useT();
  const on = text !== null && armedFor === text;
  return (
    <button type="button" className="button-outline" disabled={text === null} aria-pressed={on} onClick={() => onArm(on ? null : text)}>
      {t(on ? 'corvanto.scan_bench.armed' : 'corvanto.scan_bench.selftest')}
    </button>
  );
}

/** What the terminal makes of a sample: a weight label, or the recognizer chain's verdict. */
function WouldRead({ text, settings }: { text: string; settings: ScanSettings }) {
  const { t } = useT();
  const money = moneySettings();
  const label = readWeightLabel(text, settings);
  let said: string;
  if (label) {
    const amount = 'qtyMilli' in label ? `${label.qtyMilli / 1000}${'unit' in label ? ` ${label.unit}` : ''}` : String(label.priceMinor);
    said = `${t(label.kind === 'gs1' ? 'corvanto.scan_bench.label_gs1' : 'corvanto.scan_bench.label_instore')}: ${t('corvanto.scan_bench.label_product', { code: label.itemCode, amount })}`;
  } else {
    const verdict = recognize(text, { currency: money.currency, digits: money.digits, sources: settings.sources }, settings.recognizers);
    said = verdict === null ? t('corvanto.scan_bench.unclaimed')
      : isRefusal(verdict) ? `${t('corvanto.scan_bench.refused')}: ${t(`corvanto.scan.rejected.${verdict.refused}`, verdict.params ?? {})}`
      : t('corvanto.scan_bench.ticket', { recognizer: verdict.recognizer, src: verdict.src, count: verdict.lines.length });
  }
  return <p role="status">{t('corvanto.scan_bench.would_read')} {said}</p>;
}

type CatalogReply = { kind: 'none' } | { kind: 'ambiguous' } | { kind: 'one'; name: string } | { kind: 'failed' };

async function askCatalog(barcode: string): Promise<CatalogReply> {
  const answer = await commands.resolveCatalogBarcode({ barcode });
  if (answer.status === 'error') return { kind: 'failed' };
  const hit = readHit(answer.data);
  if (hit.kind !== 'one') return hit;
  const menu = await commands.getCatalog({ brand: hit.brand }).catch(() => null);
  let parsed: unknown = null;
  try {
    parsed = menu?.status === 'ok' && menu.data ? JSON.parse(menu.data) : null;
  } catch {
    parsed = null;
  }
  const item = itemsOf(parsed).find((i) => member(i, 'id') === hit.itemId);
  return { kind: 'one', name: item ? nameOf(item) : hit.itemId };
}

/** The catalog's answer for the sample's code, as the order screen would get it. */
function CatalogAnswer({ gtin }: { gtin: string }) {
  const { t } = useT();
  const [reply, setReply] = useState<{ gtin: string; reply: CatalogReply } | null>(null);
  useEffect(() => {
    let live = true;
    askCatalog(gtin).then((r) => live && setReply({ gtin, reply: r }), () => live && setReply({ gtin, reply: { kind: 'failed' } }));
    return () => {
      live = false;
    };
  }, [gtin]);
  if (!reply || reply.gtin !== gtin) return null;
  const r = reply.reply;
  return <p role="status">{r.kind === 'one' ? t('corvanto.scan_bench.catalog_one', { name: r.name }) : t(`corvanto.scan_bench.catalog_${r.kind}`)}</p>;
}

function Gs1Sample({ settings, armedFor, onArm }: { settings: ScanSettings; armedFor: string | null; onArm: (text: string | null) => void }) {
  const { t } = useT();
  const [form, setForm] = useState<Gs1SampleInput>({ gtin: '5601234041316', kind: 'weight', value: '0.350', lot: '', serial: '' });
  const sample = gs1Sample(form);
  const set = (key: 'gtin' | 'value' | 'lot' | 'serial') => (event: { target: { value: string } }) => setForm({ ...form, [key]: event.target.value });
  return (
    <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.gs1_sample')}>
      <p className="settings-block__title">{t('corvanto.scan_bench.gs1_sample')}</p>
      <FieldRow label={t('corvanto.scan_bench.gs1_gtin')}>{(id) => <input id={id} type="text" inputMode="numeric" value={form.gtin} onChange={set('gtin')} />}</FieldRow>
      <FieldRow label={t('corvanto.scan_bench.gs1_kind')}>
        {(id) => <Choice<'weight' | 'price'> id={id} value={form.kind} options={[
          { value: 'weight', label: t('corvanto.scan_bench.gs1_weight') }, { value: 'price', label: t('corvanto.scan_bench.gs1_price') },
        ]} onChange={(kind) => setForm({ ...form, kind, value: kind === 'weight' ? '0.350' : '4.50' })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.scan_bench.gs1_value')}>{(id) => <input id={id} type="text" inputMode="decimal" value={form.value} onChange={set('value')} />}</FieldRow>
      <FieldRow label={t('corvanto.scan_bench.gs1_lot')}>{(id) => <input id={id} type="text" value={form.lot} onChange={set('lot')} />}</FieldRow>
      <FieldRow label={t('corvanto.scan_bench.gs1_serial')}>{(id) => <input id={id} type="text" value={form.serial} onChange={set('serial')} />}</FieldRow>
      {'fault' in sample ? <p className="settings-warning">{t(`corvanto.scan_bench.gs1_fault_${sample.fault}`)}</p> : (
        <>
          <Ean13 modules={sample.modules} label={sample.elementString} quiet={10} />
          <dl className="scan-bench__facts">
            <div><dt>{t('corvanto.scan_bench.gs1_elements')}</dt><dd>{sample.elementString}</dd></div>
            <div><dt>{t('corvanto.scan_bench.gs1_link')}</dt><dd>{sample.digitalLink}</dd></div>
          </dl>
          <WouldRead text={sample.scanned} settings={settings} />
        </>
      )}
      <SelfTestButton armedFor={armedFor} text={'fault' in sample ? null : sample.scanned} onArm={onArm} />
    </section>
  );
}

function ScaleSample({ settings, armedFor, onArm }: { settings: ScanSettings; armedFor: string | null; onArm: (text: string | null) => void }) {
  const { t } = useT();
  const own = settings.labelLayout !== '' && layoutProblem(settings.labelLayout) === null;
  const layout = own ? settings.labelLayout : COMMON_LAYOUT;
  const weighs = layout.includes('W');
  const [code, setCode] = useState('4131');
  const [amount, setAmount] = useState(weighs ? '0.350' : '0.90');
  const label = scaleLabel(layout, code, amount, settings.labelWeightDecimals);
  const bars = 'text' in label ? code128Modules(label.text) : null;
  return (
    <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.scale_sample')}>
      <p className="settings-block__title">{t('corvanto.scan_bench.scale_sample')}</p>
      {own ? null : <p className="settings-row__hint">{t('corvanto.scan_bench.scale_common', { layout: COMMON_LAYOUT })}</p>}
      <FieldRow label={t('corvanto.scan_bench.scale_code')}>{(id) => <input id={id} type="text" inputMode="numeric" value={code} onChange={(e) => setCode(e.target.value)} />}</FieldRow>
      <FieldRow label={t(weighs ? 'corvanto.scan_bench.scale_weight' : 'corvanto.scan_bench.scale_price')}>
        {(id) => <input id={id} type="text" inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />}
      </FieldRow>
      {'text' in label && bars ? (
        <>
          <Ean13 modules={bars} label={label.text} quiet={10} />
          <p className="scan-bench__digits">{label.text}</p>
          <WouldRead text={label.text} settings={settings} />
        </>
      ) : <p className="settings-warning">{t('corvanto.scan_bench.scale_fit')}</p>}
      <SelfTestButton armedFor={armedFor} text={'text' in label ? label.text : null} onArm={onArm} />
    </section>
  );
}

function QrSymbol({ text, label }: { text: string; label: string }) {
  const [svg, setSvg] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    QRCode.toString(text, { type: 'svg', margin: 4, width: 200, errorCorrectionLevel: 'M', color: { dark: '#000000', light: '#ffffff' } }).then(
      (drawn) => live && setSvg(drawn),
      () => live && setSvg(null),
    );
    return () => {
      live = false;
    };
  }, [text]);
  return svg ? <img role="img" alt={label} width={200} height={200} src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`} /> : null;
}

function TicketSample({ settings, armedFor, onArm }: { settings: ScanSettings; armedFor: string | null; onArm: (text: string | null) => void }) {
  const { t } = useT();
  const [raw, setRaw] = useState(false);
  const [probe, setProbe] = useState('');
  const ticket = sampleTicket({ host: settings.handoffHost, currency: moneySettings().currency, names: [t('corvanto.scan_bench.sample_red'), t('corvanto.scan_bench.sample_cheese')], probe });
  const text = ticketText(ticket, { raw, host: settings.handoffHost });
  return (
    <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.ticket_sample')}>
      <p className="settings-block__title">{t('corvanto.scan_bench.ticket_sample')}</p>
      <QrSymbol text={text} label={t('corvanto.scan_bench.ticket_sample')} />
      <label className="settings-switch">
        <input type="checkbox" checked={raw} onChange={(e) => setRaw(e.target.checked)} />
        <span>{t('corvanto.scan_bench.ticket_raw')}</span>
      </label>
      <FieldRow label={t('corvanto.scan_bench.ticket_probe')}>{(id) => <input id={id} type="text" value={probe} onChange={(e) => setProbe(e.target.value)} />}</FieldRow>
      <WouldRead text={text} settings={settings} />
      <SelfTestButton armedFor={armedFor} text={text} onArm={onArm} />
    </section>
  );
}

export function ScanBench({ settings }: { settings: ScanSettings }) {
  const { t } = useT();
  const [mode, setMode] = useState<'none' | 'capture' | 'selftest'>('none');
  const armed = mode !== 'none';
  const [captured, setCaptured] = useState<{ text: string; d: ScanDiagnostic; expected: string | null } | null>(null);
  const [pasted, setPasted] = useState('');
  const [gtin, setGtin] = useState('5601234041316');
  // The sample text a self-test compares against, while one is armed.
  const [expected, setExpected] = useState<string | null>(null);
  const armedFor = mode === 'selftest' ? expected : null;
  const arm = (text: string | null) => {
    setExpected(text);
    setMode(text === null ? 'none' : 'selftest');
  };
  const take = (text: string, d: ScanDiagnostic) => {
    if (!armed) return;
    setCaptured({ text, d, expected: mode === 'selftest' ? expected : null });
    setMode('none');
  };
  const modules = ean13Modules(gtin.trim());
  useWedgeScanner({ enabled: armed && settings.transport === 'wedge', terminator: settings.terminator, idleMs: settings.idleMs, captureInInputs: true, onScan: take });
  const portError = useSerialScanner({ enabled: settings.transport === 'serial', port: settings.serialPort, baud: settings.serialBaud, idleMs: serialIdleMs(settings), onScan: take });
  const subject = captured?.text ?? pasted.trim();
  return (
    <div className="settings-stack scan-bench">
      <div className="settings-actions">
        <button type="button" className="button-outline" aria-pressed={mode === 'capture'} onClick={() => setMode(mode === 'capture' ? 'none' : 'capture')}>
          {t(mode === 'capture' ? 'corvanto.scan_bench.armed' : 'corvanto.scan_bench.capture')}
        </button>
      </div>
      {portError ? <p className="settings-error" role="alert">{t('corvanto.scan_bench.port_error')} {portError}</p> : null}
      <FieldRow label={t('corvanto.scan_bench.paste')}>
        {(id) => <input id={id} type="text" value={pasted} onChange={(event) => {
          setPasted(event.target.value);
          setCaptured(null);
        }} />}
      </FieldRow>
      {captured ? <Arrived text={captured.text} d={captured.d} expected={captured.expected} /> : null}
      <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.reading')}>
        <p className="settings-block__title">{t('corvanto.scan_bench.reading')}</p>
        <Reading subject={subject} settings={settings} />
      </section>
      <section className="settings-block" role="region" aria-label={t('corvanto.scan_bench.samples')}>
        <p className="settings-block__title">{t('corvanto.scan_bench.samples')}</p>
        <FieldRow label={t('corvanto.scan_bench.sample_gtin')}>
          {(id) => <input id={id} type="text" inputMode="numeric" value={gtin} onChange={(event) => setGtin(event.target.value)} />}
        </FieldRow>
        {modules ? <Ean13 modules={modules} label={gtin.trim()} /> : <p className="settings-warning">{t('corvanto.scan_bench.sample_bad')}</p>}
        {modules ? <CatalogAnswer gtin={gtin.trim()} /> : null}
        {modules ? <WouldRead text={gtin.trim()} settings={settings} /> : null}
        <SelfTestButton armedFor={armedFor} text={modules ? gtin.trim() : null} onArm={arm} />
      </section>
      <Gs1Sample settings={settings} armedFor={armedFor} onArm={arm} />
      <ScaleSample settings={settings} armedFor={armedFor} onArm={arm} />
      <TicketSample settings={settings} armedFor={armedFor} onArm={arm} />
    </div>
  );
}

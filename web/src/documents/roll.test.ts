import { describe, expect, it } from 'vitest';
import { amountFormatter, buzzerOps, centred, charsetSample, foldText, layoutThermal, plainAmount, rollDate, rollTime, testPageOps, textLength, thermalOps, twoColumns, wrapWords } from './roll';

describe('roll text rules', () => {
  it.each([
    ['Zürich Straße', 'ascii', 'Zurich Strasse'],
    ['ÆNDRING: 2 ØL, Łódź, Œuf', 'ascii', 'AENDRING: 2 OL, Lodz, OEuf'],
    ['Zürich Straße', 'utf8', 'Zürich Straße'],
    ['ყავა', 'ascii', ''],
    ['  Soup\u0007 \t of\n the day ', 'utf8', 'Soup of the day'],
  ] as const)('folds %j for %s', (text, charset, folded) => {
    expect(foldText(text, charset)).toBe(folded);
  });

  it('keeps both columns of a line too long for the paper, one space apart', () => {
    const line = twoColumns('L'.repeat(40), 'V'.repeat(10), 48);
    expect(line).toBe(`${'L'.repeat(40)} ${'V'.repeat(10)}`);
    expect(twoColumns('Total:', '9.50', 48)).toHaveLength(48);
  });

  it('centres by characters, not bytes', () => {
    expect(centred('ჩაი', 9)).toBe('   ჩაი');
  });

  it('cuts a word longer than the line into full-width pieces', () => {
    expect(wrapWords(`go ${'x'.repeat(60)} now`, 48)).toEqual(['go', 'x'.repeat(48), `${'x'.repeat(12)} now`]);
  });

  it.each([
    [1234, 2, '12.34'],
    [5, 2, '0.05'],
    [-1050, 2, '-10.50'],
    [250, 0, '250'],
  ])('prints %i with %i digits as %s', (minor, digits, text) => {
    expect(plainAmount(minor, digits)).toBe(text);
  });

  it.each([
    [{}, 'EUR', '€', 'ascii', '12.50'],
    [{ currencyStyle: 'symbol' }, 'EUR', '€', 'ascii', '12.50 EUR'],
    [{ currencyStyle: 'symbol' }, 'EUR', '€', 'utf8', '12.50 €'],
    [{ currencyStyle: 'symbol' }, 'USD', undefined, 'utf8', '$12.50'],
    [{ currencyStyle: 'code' }, 'USD', undefined, 'utf8', 'USD 12.50'],
  ] as const)('formats amounts in style %j of %s', (style, currency, mark, charset, text) => {
    expect(amountFormatter(style, currency, 2, mark, undefined, charset)(1250)).toBe(text);
  });

  it('keeps the minus in front of a symbol placed before', () => {
    expect(amountFormatter({ currencyStyle: 'symbol' }, 'USD', 2, undefined, undefined, 'utf8')(-500)).toBe('-$5.00');
  });

  it('prints dates and times in the venue zone', () => {
    const instant = '2026-03-01T23:30:05Z';
    expect(rollDate(instant, 'DD.MM.YYYY', 'Asia/Tbilisi')).toBe('02.03.2026');
    expect(rollDate('2026-03-01', 'MM/DD/YYYY')).toBe('03/01/2026');
    expect(rollDate('next week')).toBe('next week');
    expect(rollTime(instant, '24h', 'UTC', true)).toBe('23:30:05');
    expect(rollTime('2026-03-01T00:05:00Z', '12h', 'UTC')).toBe('12:05 AM');
  });
});

describe('layoutThermal', () => {
  const text = layoutThermal(
    {
      headerLines: ['Café Corvanto'],
      title: 'SALES RECEIPT',
      metaRows: [{ label: 'Receipt no.', value: 'A17' }],
      itemsHeading: 'ITEMS',
      items: [
        { title: 'A burger with a name far longer than thirty characters', qty: 2, unitPrice: 950, sublines: [{ text: '+ Cheese', amount: 300 }, { text: 'no onion' }] },
      ],
      totalRows: [{ label: 'Total', amount: 1900 }],
      paymentRows: [{ label: 'Card', amount: 1900 }, { label: 'Terminal ref', value: '0042' }],
      messages: ['COPY'],
      footerLines: ['Thank you for your visit!'],
    },
    { formatAmount: (m) => plainAmount(m, 2) },
  );
  const lines = text.split('\n');

  it('fills 48 columns and never more', () => {
    expect(Math.max(...lines.map(textLength))).toBe(48);
    expect(lines).toContain('='.repeat(48));
  });

  it('lays out items, totals and payments in their columns', () => {
    expect(lines).toContain(twoColumns('A burger with a name far longe', '19.00', 48));
    expect(lines).toContain('  2 x 9.50');
    expect(lines).toContain(twoColumns('  + Cheese', '3.00', 48));
    expect(lines).toContain('  no onion');
    expect(lines).toContain(twoColumns('Receipt no.:', 'A17', 48));
    expect(lines).toContain(twoColumns('Terminal ref:', '0042', 48));
    expect(lines).toContain(centred('Café Corvanto', 48));
    expect(lines.slice(-3)).toEqual(['', '='.repeat(48), '']);
  });
});

describe('folding for each character set', () => {
  it('keeps what each head carries', () => {
    expect(foldText('Zürich Straße', 'ascii')).toBe('Zurich Strasse');
    expect(foldText('Zürich Straße', 'cp852')).toBe('Zurich Strasse');
    expect(foldText('Zürich Straße', 'utf8')).toBe('Zürich Straße');
    expect(foldText('Łódź ŻÓŁW', 'cp852')).toBe('Lodz ZOLW');
    expect(foldText('თბილისი Москва Ευρώπη', 'ascii')).toBe('');
    expect(foldText('თბილისი', 'translit')).toBe('tbilisi');
    expect(foldText('Москва', 'translit-ka')).toBe('Moskva');
    expect(foldText('Ευρώπη', 'translit')).toBe('Evropi');
    expect(foldText('ΟΥΖΟ', 'translit')).toBe('OUZO');
    const reported: string[] = [];
    expect(foldText('寿司 bar', 'cp852', (c) => reported.push(c))).toBe('?? bar');
    expect(reported).toEqual(['寿', '司']);
  });
  it('prints a mark the head cannot carry as the code', () => {
    const format = amountFormatter({ currencyStyle: 'symbol' }, 'EUR', 2, '€', 'after', 'ascii');
    expect(format(1250)).toBe('12.50 EUR');
    expect(amountFormatter({ currencyStyle: 'symbol' }, 'EUR', 2, '€', 'after', 'utf8')(1250)).toBe('12.50 €');
  });
});

describe('print operations of roll text', () => {
  it('makes one plain line each, then the feed and the cut', () => {
    expect(thermalOps('A\nB', 3)).toEqual([{ op: 'text', text: 'A' }, { op: 'text', text: 'B' }, { op: 'feed', lines: 3 }, { op: 'cut' }]);
    expect(thermalOps('A').slice(-2)).toEqual([{ op: 'feed', lines: 4 }, { op: 'cut' }]);
    expect(buzzerOps()).toEqual([{ op: 'raw', bytes: [27, 66, 2, 2] }]);
  });
  it('builds the test page for the printer and the venue sample', () => {
    const sample = charsetSample('Corner Café', { name: 'Кафе Угол', address: 'Main St 1' });
    expect(sample).toBe('Кафе Угол');
    const ops = testPageOps({ name: 'Bar', paperWidth: '57mm', encoding: 'cp852', cutFeedLines: 6 }, '2026-12-19T18:40:00Z', sample);
    const texts = ops.flatMap((o) => (o.op === 'text' ? [o.text] : []));
    expect(texts).toContain('-- WIDTH 32 COLS ---------------');
    expect(texts).toContain('12345678901234567890123456789012');
    expect(texts).toContain('57mm / cp852 / cut feed 6');
    expect(texts).toContain('ascii       (nothing survives)');
    expect(texts).toContain('translit    Kafe Ugol');
    expect(ops.slice(-2)).toEqual([{ op: 'feed', lines: 6 }, { op: 'cut' }]);
    expect(ops).toContainEqual({ op: 'raw', bytes: [27, 66, 2, 2] });
  });
});

// What a receipt prints its date and time in: the template's own choice, else the venue's formats.
import { afterEach, describe, expect, it } from 'vitest';

import { setVenueFormats, venueFormats } from '../format/dates';
import type { ReceiptTemplate } from './profiles';
import { receiptSettings } from './document-setup';

const before = venueFormats();
afterEach(() => setVenueFormats(before));

describe('the receipt’s date and time', () => {
  it.each([
    ['a template naming none prints the venue’s', {}, { dateFormat: 'DD.MM.YYYY', timeFormat: '12h' }],
    ['a template’s own choice stands', { dateFormat: 'YYYY-MM-DD', timeFormat: '24h' }, { dateFormat: 'YYYY-MM-DD', timeFormat: '24h' }],
  ])('%s', (_what, template, printed) => {
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '12h' });
    expect(receiptSettings(template as ReceiptTemplate)).toMatchObject(printed);
  });
});

import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { parseEnteredDate, setDeviceDateChoice, setVenueFormats, type DateFormat } from '../format/dates';
import { mount } from '../testing/dom';
import { DateField } from './DateField';

afterEach(() => {
  document.body.innerHTML = '';
  setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
  setDeviceDateChoice('venue', 'venue');
});

async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('parseEnteredDate', () => {
  it.each<[string, DateFormat, string | null]>([
    ['31.12.2026', 'DD.MM.YYYY', '2026-12-31'],
    ['1/2/2026', 'DD.MM.YYYY', '2026-02-01'],
    ['31122026', 'DD.MM.YYYY', '2026-12-31'],
    ['12/31/2026', 'MM/DD/YYYY', '2026-12-31'],
    ['12/31/2026', 'DD.MM.YYYY', null],
    ['2026-12-31', 'MM/DD/YYYY', '2026-12-31'],
    ['20261231', 'YYYY-MM-DD', '2026-12-31'],
    ['30.02.2026', 'DD.MM.YYYY', null],
    ['31.12.26', 'DD.MM.YYYY', null],
    ['', 'DD.MM.YYYY', null],
  ])('%s typed in a %s venue reads as %s', (text, format, day) => {
    expect(parseEnteredDate(text, format)).toBe(day);
  });
});

describe('DateField', () => {
  it('shows and takes dates in the venue order, and hands on only a day within its bounds', async () => {
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
    const onChange = vi.fn();
    const view = await mount(<DateField aria-label="Day" value="2026-03-14" max="2026-12-31" onChange={onChange} />);
    const input = view.container.querySelector('input')!;
    expect([input.value, input.placeholder]).toEqual(['14.03.2026', 'DD.MM.YYYY']);
    await type(input, '12/31/2027');
    expect(onChange).not.toHaveBeenCalled();
    expect(input.getAttribute('aria-invalid')).toBe('true');
    await type(input, '01.01.2027');
    expect(onChange).not.toHaveBeenCalled();
    await type(input, '31.12.2026');
    expect(onChange).toHaveBeenLastCalledWith('2026-12-31');
    expect(input.hasAttribute('aria-invalid')).toBe(false);
    await view.unmount();
  });

  it('follows a US venue and this device\'s own choice', async () => {
    setVenueFormats({ dateFormat: 'MM/DD/YYYY', timeFormat: '12h' });
    const view = await mount(<DateField aria-label="Day" value="2026-12-31" onChange={() => undefined} />);
    expect(view.container.querySelector('input')!.value).toBe('12/31/2026');
    await view.unmount();
    setDeviceDateChoice('YYYY-MM-DD', 'venue');
    const again = await mount(<DateField aria-label="Day" value="2026-12-31" onChange={() => undefined} />);
    expect(again.container.querySelector('input')!.value).toBe('2026-12-31');
    await again.unmount();
  });

  it('hands on an emptied optional date, never a required one', async () => {
    const optional = vi.fn();
    const required = vi.fn();
    const view = await mount(
      <>
        <DateField aria-label="Birth" optional value="1990-05-01" onChange={optional} />
        <DateField aria-label="Day" value="2026-05-01" onChange={required} />
      </>,
    );
    const [a, b] = [...view.container.querySelectorAll('input')];
    await type(a!, '');
    await type(b!, '');
    expect(optional).toHaveBeenLastCalledWith('');
    expect(required).not.toHaveBeenCalled();
    await view.unmount();
  });
});

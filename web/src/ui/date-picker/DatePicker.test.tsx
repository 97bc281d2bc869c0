import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { mount, settle } from '../../testing/dom';
import { DatePicker, DateRangePicker } from './DatePicker';

afterEach(() => {
  document.body.innerHTML = '';
});

const buttonNamed = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text);

describe('DatePicker', () => {
  it('reads the placeholder, or the "no date" label when offered', async () => {
    const view = await mount(<DatePicker value="" onChange={() => undefined} />);
    expect(view.container.textContent).toBe('Pick a date');
    await view.rerender(<DatePicker value="" onChange={() => undefined} none={{ label: 'No date', onPick: () => undefined }} />);
    expect(view.container.textContent).toBe('No date');
    await view.unmount();
  });

  it('does not offer today beyond the upper bound', async () => {
    const view = await mount(<DatePicker value="" onChange={() => undefined} today="2024-06-10" max="2024-06-09" />);
    await act(async () => view.container.querySelector('button')?.click());
    await settle();
    expect(buttonNamed('Today')).toBeUndefined();
    await view.unmount();
  });
});

describe('DateRangePicker', () => {
  it('disables a quick range longer than maxDays and hands back the chosen one with its id', async () => {
    const onChange = vi.fn();
    const view = await mount(<DateRangePicker value={{ from: '2024-02-01', to: '2024-02-30' }} onChange={onChange} today="2024-02-15" maxDays={7} />);
    expect(view.container.textContent).toBe('Pick dates');
    await act(async () => view.container.querySelector('button')?.click());
    await settle();
    expect(buttonNamed('Last month')?.disabled).toBe(true);
    expect(buttonNamed('Yesterday')?.disabled).toBe(false);
    await act(async () => buttonNamed('Yesterday')?.click());
    expect(onChange).toHaveBeenCalledWith({ from: '2024-02-14', to: '2024-02-14' }, 'yesterday');
    await view.unmount();
  });
});

describe('VenueDatePicker', () => {
  it("marks the venue's holidays, an unnamed one as Holiday", async () => {
    const { setTransport } = await import('../../ipc');
    const { CalendarProvider, VenueDatePicker } = await import('./venue');
    setTransport(async (cmd, args) =>
      cmd === 'read_settings' && Array.isArray(args.keys) && args.keys.includes('locale')
        ? { locale: { weekStart: 'sun', holidays: [{ date: '2024-12-25', name: ' ' }, { date: '2025-01-01', name: 'New Year' }] } }
        : null,
    );
    const view = await mount(
      <CalendarProvider>
        <VenueDatePicker value="2024-12-10" onChange={() => undefined} today="2024-12-10" />
      </CalendarProvider>,
    );
    await settle();
    await act(async () => view.container.querySelector('button')?.click());
    await settle();
    const line = document.querySelector('.picker-marked')?.textContent ?? '';
    expect(line).toContain('Holiday');
    expect(line).not.toContain('New Year');
    setTransport(undefined);
    await view.unmount();
  });
});

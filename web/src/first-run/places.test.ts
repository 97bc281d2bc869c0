import { describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import type { Answers } from './answers';
import { nextSteps, pageOfTab, summaryLines } from './FirstRunWizard';

describe("the wizard's summary and checklist", () => {
  const answers: Answers = {
    orderTypes: ['dine_in'], tables: true, kitchen: true, stationName: 'Kitchen', coursing: true, venueName: 'Cosy',
    country: 'GB', hours: [], manager: { name: 'Ana', pinHash: 'x' },
    printer: { kind: 'usb', name: 'Star', target: '/dev/usb/lp0' } as unknown as Answers['printer'],
  };
  // The settings board's names of the pages the wizard sends people to.
  const BOARD: Record<string, string> = { orders: 'Orders', floor: 'Floor', stations: 'Stations', identity: 'Business details', hours: 'Hours',
    printers: 'Printers', staff: 'Staff', catalog: 'Catalog', devices: 'Devices' };
  const label = (tab: string) => BOARD[tab];

  it('names for each answer the page of this build it lives on', () => {
    const lines = summaryLines(answers, translate);
    expect(lines.map((line) => [line.text, line.tab, pageOfTab(line.tab, translate)])).toEqual(
      lines.map((line) => [line.text, line.tab, label(line.tab)]));
    // Courses and order types are set on Orders, the tables on Floor, the kitchen on Stations.
    expect(Object.fromEntries(lines.slice(0, 4).map((line) => [line.text, line.tab]))).toEqual({
      '1 way to order': 'orders', 'Tables on a floor plan': 'floor', 'A kitchen: Kitchen': 'stations', 'Dishes go out in courses': 'orders' });
  });

  it('links every step before the first order to its page', () => {
    expect(nextSteps(answers).map((step) => [translate(`corvanto.first_run.${step.key}`), step.tab])).toEqual([
      ['Add what you sell', 'catalog'], ['Lay out your tables', 'floor'], ['Add your team', 'staff'], ['Add another device', 'devices']]);
    expect(nextSteps({ tables: false }).map((step) => step.tab)).toEqual(['catalog', 'devices']);
    expect(nextSteps(answers).every((step) => pageOfTab(step.tab, translate) === label(step.tab))).toBe(true);
  });
});

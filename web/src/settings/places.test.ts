import { describe, expect, it } from 'vitest';

import type { Answers } from '../first-run/answers';
import { nextSteps, pageOfTab, summaryLines } from '../first-run/FirstRunWizard';
import { translate } from '../i18n/i18n';
import en from '../i18n/locales/en.json';
import { NAVIGATION } from './navigation';
import { PANEL_TABS } from './tabs';

// The settings pages a person can open in this build, by their English label; and the back-office
// connection page, whose own page is being built beside this one.
const PAGES = [...NAVIGATION.filter((tab) => PANEL_TABS.has(tab.id)).map((tab) => tab.label), 'Backoffice'];

function texts(node: unknown, path: string[] = []): [string, string][] {
  if (typeof node === 'string') return [[path.join('.'), node]];
  if (typeof node !== 'object' || node === null) return [];
  return Object.entries(node).flatMap(([key, value]) => texts(value, [...path, key]));
}

describe('the places texts send people to', () => {
  it('every "Settings → …" names a settings page of this build', () => {
    const wrong = texts(en).flatMap(([key, text]) =>
      [...text.matchAll(/Settings → (.*)/gu)]
        .map((m) => m[1] ?? '')
        .filter((rest) => !rest.startsWith('{{') && !PAGES.some((page) => rest.startsWith(page)))
        .map((rest) => `${key}: Settings → ${rest.slice(0, 40)}`));
    expect(wrong).toEqual([]);
  });
});

describe("the wizard's summary and checklist", () => {
  const answers: Answers = {
    orderTypes: ['dine_in'], tables: true, kitchen: true, stationName: 'Kitchen', coursing: true, venueName: 'Cosy',
    country: 'GB', hours: [], manager: { name: 'Ana', pinHash: 'x' },
    printer: { kind: 'usb', name: 'Star', target: '/dev/usb/lp0' } as unknown as Answers['printer'],
  };
  const label = (tab: string) => NAVIGATION.find((row) => row.id === tab)?.label;

  it('names for each answer the page of this build it lives on', () => {
    const lines = summaryLines(answers, translate);
    expect(lines.map((line) => [line.text, line.tab, pageOfTab(line.tab, translate)])).toEqual(
      lines.map((line) => [line.text, line.tab, label(line.tab)]));
    expect(lines.filter((line) => !PANEL_TABS.has(line.tab))).toEqual([]);
    // Courses and order types are set on Orders, the tables on Floor, the kitchen on Stations.
    expect(Object.fromEntries(lines.slice(0, 4).map((line) => [line.text, line.tab]))).toEqual({
      '1 way to order': 'orders', 'Tables on a floor plan': 'floor', 'A kitchen: Kitchen': 'stations', 'Dishes go out in courses': 'orders' });
  });

  it('links every step before the first order to its page', () => {
    expect(nextSteps(answers).map((step) => [translate(`corvanto.first_run.${step.key}`), step.tab])).toEqual([
      ['Add what you sell', 'catalog'], ['Lay out your tables', 'floor'], ['Add your team', 'staff'], ['Add another device', 'devices']]);
    expect(nextSteps({ tables: false }).map((step) => step.tab)).toEqual(['catalog', 'devices']);
    expect(nextSteps(answers).every((step) => PANEL_TABS.has(step.tab) && pageOfTab(step.tab, translate) === label(step.tab))).toBe(true);
  });
});

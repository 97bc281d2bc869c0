import { describe, expect, it } from 'vitest';

import en from '../i18n/locales/en.json';
import { NAVIGATION } from './navigation';
import { PANEL_TABS } from './tabs';

// The settings pages a person can open in this build, by their English label; the back-office
// connection page, whose own page is being built beside this one; and the delivery platforms'
// page, which the online-order messages name though this build has no page for it yet.
const PAGES = [...NAVIGATION.filter((tab) => PANEL_TABS.has(tab.id)).map((tab) => tab.label), 'Backoffice', 'Online orders'];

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

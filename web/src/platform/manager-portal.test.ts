import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { MANAGER_PORTALS, managerPortalOf } from './manager-portal';

// The shell opens only the addresses its build lists; a portal outside them would fail on every tap.
const shellPatterns = [...readFileSync(join(__dirname, '..', '..', '..', 'app', 'src', 'app_config.hpp'), 'utf8')
  .matchAll(/"(https:\/\/[^"]+\/\*)"/g)].map((m) => m[1]!.slice(0, -1));

describe("the platforms' manager portals", () => {
  it.each(Object.entries(MANAGER_PORTALS))('%s lies under an address the shell opens', (_platform, url) => {
    expect(shellPatterns.some((prefix) => url.startsWith(prefix) && new URL(url).origin === new URL(prefix).origin)).toBe(true);
  });

  it('has none for a platform without one', () => {
    expect([managerPortalOf('glovo'), managerPortalOf('wolt')]).toEqual(['https://partners.corvanto-delivery.com/glovo/', null]);
  });
});

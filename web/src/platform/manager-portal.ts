// Where a platform's own manager portal is, for the platforms that serve one to the venue through
// the ordering service. The address is fixed with the build and lies under the partner-portal
// addresses the shell lets a page open in the desktop's browser; nothing a page or peer sends
// can change it.
import { invoke } from '../ipc';

export const MANAGER_PORTALS: Readonly<Record<string, string>> = {
  glovo: 'https://partners.corvanto-delivery.com/glovo/',
};

export function managerPortalOf(platform: string): string | null {
  return MANAGER_PORTALS[platform] ?? null;
}

/** Opens the portal in the desktop's browser; false when the shell could not. */
export async function openManagerPortal(url: string): Promise<boolean> {
  try {
    await invoke<null>('plugin:opener|open_url', { url });
    return true;
  } catch {
    return false;
  }
}

// Venue settings read through the command bindings. The OrNull reads never fail: they are for
// readers that must keep working with a default. Refusal texts and writes live with the sign-in
// screens.
import { commands } from '../generated/bindings';
import { member } from './guards';

function isRefusal(error: unknown): boolean {
  return member(error, 'kind') === 'rejected';
}

/**
 * The stored text, or null when nothing is stored or the read was refused; any other failure
 * (an internal one, a command this build lacks) reaches the caller.
 */
export async function readSettingOrRefused(key: string): Promise<string | null> {
  const result = await commands.getVenueConfig(key);
  if (result.status === 'ok') return typeof result.data === 'string' ? result.data : null;
  if (isRefusal(result.error)) return null;
  throw result.error;
}

/** Text as JSON; null for empty or unreadable text. */
export function jsonOrNull(text: string | null): unknown {
  if (text === null || text.trim() === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return value;
  } catch {
    return null;
  }
}

/** The stored text; null when the read failed or nothing is stored. */
export async function readSettingTextOrNull(key: string): Promise<string | null> {
  try {
    return await readSettingOrRefused(key);
  } catch {
    return null;
  }
}

/** The stored text read as JSON; null when the read failed, nothing is stored or it is not JSON. */
export async function readSettingJsonOrNull(key: string): Promise<unknown> {
  return jsonOrNull(await readSettingTextOrNull(key));
}

// The device's own preferences and marks, kept by the shell in "pos-storage.json" in the data
// folder. Venue settings never live here.
import { invoke, invokeData } from './ipc';
import { logger, toLogJson } from './logger';

const FILE = 'pos-storage.json';

const fail = (line: string) => {
  // The failure lines are not waited for, and a failure to log them is ignored.
  logger.error(line).catch(() => undefined);
};

// The store's own arguments (the file's name, a key) are plain text, handed over without a copy.
const saveFile = () => invokeData('plugin:store|save', { path: FILE });

// The shell answers the store's calls one after another in the order they were sent, so the save
// is sent at once behind the write rather than a round trip later; the write completes only when
// both are answered.
async function setAndSave(key: string, set: () => Promise<unknown>): Promise<void> {
  try {
    await Promise.all([set(), saveFile()]);
  } catch (error) {
    fail(`Failed to set item "${key}" in storage: ${toLogJson(error)}`);
  }
}

export const store = {
  /** The value, or nothing for any falsy value; never fails. */
  async getItem<T = unknown>(key: string): Promise<T | undefined> {
    try {
      const value = await invokeData<T | null>('plugin:store|get', { path: FILE, key });
      return value ? value : undefined;
    } catch (error) {
      fail(`Failed to get item "${key}" from storage: ${toLogJson(error)}`);
      return undefined;
    }
  },

  /** The value as stored (false, 0 and "" included), nothing only when absent or null; failures reach the caller. */
  async readItem<T = unknown>(key: string): Promise<T | undefined> {
    const value = await invokeData<T | null>('plugin:store|get', { path: FILE, key });
    return value === null ? undefined : value;
  },

  /** Sets the key and has the file saved before it completes; never fails. */
  setItem(key: string, value: unknown): Promise<void> {
    return setAndSave(key, () => invoke('plugin:store|set', { path: FILE, key, value }));
  },

  /**
   * As `setItem`, for a value that is plain JSON data (a record the page built itself): handed to
   * the shell without a copy first, which for a large record is most of the save's own work.
   */
  setRecord(key: string, value: unknown): Promise<void> {
    return setAndSave(key, () => invokeData('plugin:store|set', { path: FILE, key, value }));
  },

  /** Deletes the key (absent is fine) and has the file saved before it completes; never fails. */
  async removeItem(key: string): Promise<void> {
    try {
      await Promise.all([invokeData('plugin:store|delete', { path: FILE, key }), saveFile()]);
    } catch (error) {
      fail(`Failed to remove item "${key}" from storage: ${toLogJson(error)}`);
    }
  },
};

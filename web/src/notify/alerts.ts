// The one way an alert reaches the desktop: a notification only while this window is not in
// front, never during training, and never for a kind the device's preferences switched off.
import { commands } from '../generated/bindings';
import { isObject } from '../platform/guards';
import { loadPreferences } from '../platform/preferences';

export type AlertKind = 'kitchen' | 'intake' | 'join' | 'connection';
export type Alert = { key: string; kind: AlertKind; title: string; body?: string; orderId?: string };
export type NotificationPreferences = Record<string, unknown>;

/** The preference member that switches each kind off. */
export const PREFERENCE_OF: Record<AlertKind, string> = { kitchen: 'kitchenCalls', intake: 'intake', join: 'joinRequests', connection: 'connection' };

let training = false;
let kept: Promise<NotificationPreferences> | null = null;

/** Whether training runs on this device, as the device's profile says. */
export function setTraining(active: boolean): void {
  training = active;
}

/** The preferences as read once per page; replaced by the settings section when it saves. */
export function notificationPreferences(): Promise<NotificationPreferences> {
  kept ??= loadPreferences().then((p) => (isObject(p.notifications) ? p.notifications : {}));
  return kept;
}

export function keepNotificationPreferences(preferences: NotificationPreferences): void {
  kept = Promise.resolve(preferences);
}

export const windowInFront = () => document.visibilityState === 'visible' && document.hasFocus();

export async function raiseAlert(alert: Alert): Promise<void> {
  try {
    if (training) return;
    const preferences = await notificationPreferences();
    if (preferences[PREFERENCE_OF[alert.kind]] === false || windowInFront()) return;
    await commands.osNotify({ key: alert.key, orderId: alert.orderId ?? null, title: alert.title, body: alert.body ?? '', attention: true });
  } catch {
    // The in-app side of the alert stands on its own; the desktop's is a courtesy.
  }
}

/** Forgets what was read (tests). */
export function resetAlerts(): void {
  training = false;
  kept = null;
}

import { translate } from '../i18n/i18n';
// The settings frame's save bar and leave guard, as text.

/** "Can't save yet: a; b." */
export function blockedText(problems: readonly string[]): string | null {
  return problems.length === 0 ? null : translate('corvanto.settings_frame.cannot_save', { problems: problems.join('; ') });
}

/** Leaving a tab with unsaved changes for another. */
export function leaveGuardText(tabLabel: string): string {
  return `${tabLabel} has unsaved changes. Save them so every terminal gets them, or discard them.`;
}

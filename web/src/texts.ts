// The English texts of the shell's screens, by their translation keys.
const english: Record<string, string> = {
  'corvanto.crash.app_title': 'This window stopped working',
  'corvanto.crash.app_body':
    'Orders and payments already taken are saved as they happen, so they are safe. Anything typed in and not yet saved is gone.',
  'corvanto.crash.screen_title': 'This screen stopped working',
  'corvanto.crash.screen_body':
    'The rest of this terminal is still running. Pick another screen from the menu, or reload.',
  'corvanto.crash.reload': 'Reload',
  'corvanto.crash.details': 'Technical details',
  'corvanto.crash.no_details': 'Nothing thrown carried a message.',
  'corvanto.crash.printing_stopped':
    'Printing has stopped. Tickets and receipts will not print until this window is reloaded.',
  'corvanto.crash.fiscal_stopped':
    'The fiscal device has stopped. Sales are not being registered until this window is reloaded.',
  'corvanto.crash.sync_stopped':
    'Backoffice sync has stopped. Daily closes and catalog updates are not moving until this window is reloaded.',
  'corvanto.crash.email_stopped':
    'The email outbox has stopped. Queued messages will not leave until this window is reloaded.',
  'corvanto.crash.lan_stopped':
    'The connection warning has stopped. This terminal can no longer tell you when it falls behind the master.',
  'corvanto.crash.display_stopped':
    'The customer display has stopped following this terminal. It will keep showing whatever was last sent to it.',
  'corvanto.crash.ready_stopped':
    "Ready alerts have stopped. The kitchen's dish-is-up messages will not reach this screen until it is reloaded.",
  'corvanto.crash.calls_stopped':
    'Kitchen calls have stopped. The kitchen cannot raise the floor from this screen until it is reloaded.',
  'corvanto.crash.notifications_stopped':
    'Notifications have stopped. This device will not alert you from a pocket until the app is reloaded.',
  'corvanto.crash.backup_stopped':
    'The backup warning has stopped. Orders are unaffected, but a missing or failing backup will not be announced until this window is reloaded.',
  'corvanto.crash.shelf_labels_stopped':
    'Shelf labels have stopped updating. Prices on the shelf will not change until this window is reloaded.',
  'common.loading': 'Loading…',
  'common.close': 'Close',
  'common.error_copy': 'Copy',
  'common.error_copied': 'Copied',
  'common.retry': 'Retry',
  'common.error_view_details': 'View details',
  'common.error_details_title': 'Error details',
  'corvanto.home.stats_failed': 'The database statistics could not be read',
};

export function t(key: string): string {
  return english[key] ?? key;
}

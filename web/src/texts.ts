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
  'common.loading': 'Loading…',
  'common.retry': 'Retry',
  'common.error_view_details': 'View details',
  'common.error_details_title': 'Error details',
  'corvanto.home.stats_failed': 'The database statistics could not be read',
};

export function t(key: string): string {
  return english[key] ?? key;
}

// The first screen the shell shows until the till screens arrive: which device this is and what
// its database holds, read through the command bindings.
import { commands } from './generated/bindings';
import { useLoader } from './loader';
import { Loading } from './loading';
import { LoadFailedNotice } from './notices';
import { useT } from './i18n/react';

async function unwrap<T>(call: Promise<{ status: 'ok'; data: T } | { status: 'error'; error: unknown }>) {
  const result = await call;
  if (result.status === 'error') throw result.error;
  return result.data;
}

export function App({ platform }: { platform: string }) {
  const { t } = useT();
  const stats = useLoader(() => unwrap(commands.databaseStats()), 'database statistics');
  return (
    <main className="home">
      {stats.status === 'loading' ? <Loading brand label={t('common.loading')} /> : null}
      <h1>Corvanto POS</h1>
      {stats.status === 'ok' && stats.data ? (
        <p className="home__stats">
          {`${stats.data.dbFile} on ${platform}: ${stats.data.counts.orders} orders, ${stats.data.counts.events} events`}
        </p>
      ) : null}
      {stats.error !== null && stats.status !== 'loading' ? (
        <LoadFailedNotice
          title={t('corvanto.home.stats_failed')}
          detail={stats.error}
          onRetry={stats.reload}
          retrying={stats.pending}
          stale={stats.stale}
        />
      ) : null}
    </main>
  );
}

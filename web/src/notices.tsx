// How a screen shows a failure: a message folded when long, and the notice of a read that failed.
import { useRef, useState } from 'react';

import { useT } from './i18n/react';

const LONG = 160;

/** The part of a message from its first "[" or "{" re-indented, when that part is JSON. */
export function detailText(message: string): string {
  const at = message.search(/[[{]/);
  if (at < 0) return message;
  try {
    return message.slice(0, at) + JSON.stringify(JSON.parse(message.slice(at)), null, 2);
  } catch {
    return message;
  }
}

export function ErrorText({ message }: { message: string }) {
  const { t } = useT();
  const dialog = useRef<HTMLDialogElement>(null);
  const [copied, setCopied] = useState(false);
  const copy = () => {
    // A refused clipboard leaves the button as it was.
    navigator.clipboard?.writeText(message).then(
      () => setCopied(true),
      () => undefined,
    );
  };
  if ([...message].length <= LONG) return <p className="error-text">{message}</p>;
  return (
    <div className="error-text error-text--long">
      <p className="error-text__clamped">{message}</p>
      <button type="button" className="button-outline button-small" onClick={() => dialog.current?.showModal()}>
        {t('common.error_view_details')}
      </button>
      <dialog ref={dialog} className="error-text__dialog" aria-label={t('common.error_details_title')}>
        <h2>{t('common.error_details_title')}</h2>
        <pre dir="ltr">{detailText(message)}</pre>
        <div className="error-text__actions">
          <button type="button" className="button-outline" onClick={copy}>
            {t(copied ? 'common.error_copied' : 'common.error_copy')}
          </button>
          <button type="button" className="button-outline" onClick={() => dialog.current?.close()}>
            {t('common.close')}
          </button>
        </div>
      </dialog>
    </div>
  );
}

type NoticeProps = {
  title: string;
  detail: string | null;
  onRetry: () => unknown;
  retrying?: boolean;
  stale?: boolean;
};

export function LoadFailedNotice({ title, detail, onRetry, retrying = false, stale = false }: NoticeProps) {
  const { t } = useT();
  const [busy, setBusy] = useState(false);
  const waiting = busy || retrying;
  const retry = () => {
    if (waiting) return;
    const outcome = onRetry();
    if (outcome instanceof Promise) {
      setBusy(true);
      outcome.finally(() => setBusy(false)).catch(() => undefined);
    }
  };
  return (
    <div
      className={stale ? 'notice notice--stale' : 'notice notice--danger'}
      role={stale ? 'status' : 'alert'}
      data-load-failed={stale ? 'stale' : 'failed'}
    >
      {stale ? <p className="notice__title">{title}</p> : <h2 className="notice__title">{title}</h2>}
      {detail ? <ErrorText message={detail} /> : null}
      <button type="button" className="button-outline" onClick={retry} disabled={waiting} aria-busy={waiting}>
        {t('common.retry')}
      </button>
    </div>
  );
}

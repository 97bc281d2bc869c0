// The desktop notice that the master is lost: posted once a replica has been away from a live
// link for 30 s, so a short drop on a busy network tells nobody anything. A desktop notice cannot
// be withdrawn, so a return only stops one from being posted.
import { useEffect } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';
import { raiseAlert } from './alerts';

export const LOST_AFTER_MS = 30_000;

/** Feeds link status words; calls `post` once per spell away from "live" that lasts `afterMs`. */
export function lostLinkWatch(post: () => void, afterMs: number = LOST_AFTER_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let posted = false;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    heard(word: unknown) {
      // No master configured, or nothing heard yet, is not a lost master.
      if (typeof word !== 'string' || word === 'unconfigured') return;
      if (word === 'live') {
        cancel();
        posted = false;
        return;
      }
      if (timer !== null || posted) return;
      timer = setTimeout(() => {
        timer = null;
        posted = true;
        post();
      }, afterMs);
    },
    stop: cancel,
  };
}

/** Runs on a replica while someone is signed in; the red band says the same while in front. */
export function LostMasterNotice() {
  useEffect(() => {
    const watch = lostLinkWatch(() =>
      void raiseAlert({
        key: 'connection',
        kind: 'connection',
        title: translate('corvanto.notify.lost_title'),
        body: translate('corvanto.notify.lost_body'),
      }),
    );
    let live = true;
    commands.lanStatus().then((word) => live && watch.heard(word), () => undefined);
    const stop = listen('corvanto://status', (word) => watch.heard(word));
    return () => {
      live = false;
      stop();
      watch.stop();
    };
  }, []);
  return null;
}

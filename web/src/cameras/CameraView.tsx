// One camera full screen: live video when this device can play it and the stream is ready,
// pictures about once a second otherwise, with zoom and pan. After a live failure this window
// opens cameras as pictures first, until a live start succeeds.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { clampPan, clampZoom, liveClockMove, queueSegment, resolutionChip } from './rules';
import { buildLivePlan, type CameraEntry, type CameraProvider, type CameraSettings } from './settings';
import { CameraTile, useStill } from './stills';
import { codecOffer, liveFailedBefore, markLiveFailed, prepareLive, thisView, type Phase, type Transport } from './viewer';

type Said = { key: string; values?: Record<string, string> } | { text: string };

// Seconds of live video kept behind the clock.
const LIVE_KEPT_SECONDS = 30;

function useLivePlayer(entry: CameraEntry, provider: CameraProvider | null, settings: CameraSettings, wanted: boolean, video: React.RefObject<HTMLVideoElement | null>) {
  const [phase, setPhase] = useState<Phase>('idle');
  const [transport, setTransport] = useState<Transport | null>(null);
  const [message, setMessage] = useState<Said | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!wanted) {
      setPhase('idle');
      return;
    }
    let gone = false;
    let socket: WebSocket | null = null;
    let peer: RTCPeerConnection | null = null;
    let source: MediaSource | null = null;
    let unwatch = () => {};
    const fail = (said: Said) => {
      if (gone) return;
      setPhase('unavailable');
      setMessage(said);
    };
    void (async () => {
      const view = thisView();
      const prepared = await prepareLive(entry, provider, {
        view,
        plan: () => buildLivePlan(settings),
        wait: (ms) => new Promise((r) => window.setTimeout(r, ms)),
        gone: () => gone,
      });
      if (gone || prepared === null) return;
      if (!prepared.ok) return fail(prepared.message);
      setTransport(prepared.transport);
      setPhase('connecting');
      const element = video.current;
      if (prepared.transport === 'webrtc') {
        try {
          peer = new RTCPeerConnection({ iceServers: [] });
          peer.addTransceiver('video', { direction: 'recvonly' });
          peer.ontrack = (event) => {
            if (!element || gone) return;
            element.srcObject = event.streams[0] ?? new MediaStream([event.track]);
            setPhase('live');
            element.play().catch(() => undefined);
          };
          peer.onconnectionstatechange = () => peer?.connectionState === 'failed' && fail({ key: 'corvanto.cameras.video_connection_dropped' });
          const offer = await peer.createOffer();
          await peer.setLocalDescription(offer);
          const answer = await commands.cameraStreamAnswer({ name: entry.id, offer: offer.sdp ?? '', baseUrl: prepared.baseUrl });
          if (answer.status === 'error') throw new Error(typeof answer.error !== 'string' && answer.error.kind === 'internal' ? answer.error.message : 'no answer');
          if (gone) return;
          await peer.setRemoteDescription({ type: 'answer', sdp: answer.data });
        } catch (error) {
          fail(error instanceof Error && error.message ? { text: error.message } : { key: 'corvanto.cameras.video_unavailable' });
        }
        return;
      }
      if (!prepared.wsUrl) return fail({ key: 'corvanto.cameras.video_unavailable' });
      if (!element) return fail({ key: 'corvanto.cameras.video_surface_not_ready' });
      const media = new MediaSource();
      source = media;
      element.src = URL.createObjectURL(media);
      const queue: ArrayBuffer[] = [];
      let buffer: SourceBuffer | null = null;
      let started = false;
      // A clock before the buffer waits there for pictures that never come: a stream joined
      // mid-way starts its buffer after 0, and the web view starts the clock of one with reordered
      // pictures at the first one's decode time, before it is shown. The clock is moved on as soon
      // as it waits, rather than at the next fragment, which a seek to the very start can leave
      // where it was.
      const catchUp = () => {
        if (!buffer || buffer.updating || media.readyState !== 'open') return;
        const kept = buffer.buffered;
        const to = kept.length > 0 ? liveClockMove(element.currentTime, kept.start(0), kept.end(0)) : null;
        if (to !== null) element.currentTime = to;
      };
      element.addEventListener('waiting', catchUp);
      unwatch = () => element.removeEventListener('waiting', catchUp);
      const feed = () => {
        if (!buffer || media.readyState !== 'open') return;
        try {
          catchUp();
          if (buffer.updating) return;
          // A view left open for hours would fill the source's quota: what was shown goes.
          const kept = buffer.buffered;
          if (kept.length > 0 && element.currentTime - kept.start(0) > LIVE_KEPT_SECONDS * 2) {
            buffer.remove(kept.start(0), element.currentTime - LIVE_KEPT_SECONDS);
            return;
          }
          if (queue.length === 0) return;
          buffer.appendBuffer(queue.shift()!);
        } catch {
          queue.length = 0;
        }
      };
      // The codec message is taken only by an open media source: a socket opened before
      // "sourceopen" can hear it first on a fast link, and the film then has nowhere to go.
      if (media.readyState !== 'open') await new Promise<void>((resolve) => media.addEventListener('sourceopen', () => resolve(), { once: true }));
      if (gone) return;
      socket = new WebSocket(prepared.wsUrl);
      socket.binaryType = 'arraybuffer';
      socket.onopen = () => socket?.send(JSON.stringify({ type: 'mse', value: codecOffer((type) => MediaSource.isTypeSupported(type)) }));
      socket.onmessage = (event) => {
        if (gone) return;
        if (typeof event.data === 'string') {
          let said: unknown;
          try {
            said = JSON.parse(event.data);
          } catch {
            return;
          }
          if (typeof said !== 'object' || said === null || !('type' in said) || said.type !== 'mse' || !('value' in said) || typeof said.value !== 'string' || media.readyState !== 'open') return;
          try {
            buffer = media.addSourceBuffer(said.value);
            // A live stream is played in the order it comes, from 0: the timestamps a camera (or a
            // restarted restreamer) starts at, and a first picture shown after 0 by reordered
            // frames, leave no gap for the clock to be moved over.
            buffer.mode = 'sequence';
            buffer.addEventListener('updateend', feed);
          } catch {
            return fail({ key: 'corvanto.cameras.video_cannot_decode' });
          }
          started = true;
          setPhase('live');
          element.play().catch(() => undefined);
          return;
        }
        if (event.data instanceof ArrayBuffer) {
          queueSegment(queue, event.data);
          feed();
        }
      };
      socket.onerror = () => fail({ key: 'corvanto.cameras.video_connection_failed' });
      socket.onclose = () => started && fail({ key: 'corvanto.cameras.video_connection_closed' });
    })();
    return () => {
      gone = true;
      unwatch();
      if (socket) {
        socket.onclose = null;
        socket.onerror = null;
        socket.close();
      }
      peer?.close();
      const element = video.current;
      if (element) {
        element.srcObject = null;
        if (element.src) {
          URL.revokeObjectURL(element.src);
          element.removeAttribute('src');
          element.load();
        }
      }
      if (source && source.readyState === 'open') {
        try {
          source.endOfStream();
        } catch {
          // Already released.
        }
      }
      setPhase('idle');
    };
    // The entry and its provider are those the view was opened with.
  }, [wanted, attempt]);
  const retry = useCallback(() => setAttempt((a) => a + 1), []);
  return { phase, transport, message, retry };
}

export function CameraView({ entry, provider, settings, online, overlay = true, preferLive = true, onClose }: { entry: CameraEntry; provider: CameraProvider | null; settings: CameraSettings; online: boolean; overlay?: boolean; preferLive?: boolean; onClose: () => void }) {
  const { t } = useT();
  const [failedBefore] = useState(liveFailedBefore);
  const [wanted, setWanted] = useState(preferLive && !failedBefore);
  const video = useRef<HTMLVideoElement>(null);
  const player = useLivePlayer(entry, provider, settings, wanted && online, video);
  const playing = player.phase === 'live';
  const still = useStill(entry.id, 1000, !online || playing);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [videoSize, setVideoSize] = useState<{ w: number; h: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; y: number; pan: { x: number; y: number } } | null>(null);
  const failed = player.phase === 'unavailable' || (failedBefore && player.phase === 'idle');
  useEffect(() => {
    if (player.phase === 'unavailable') markLiveFailed(true);
    if (player.phase === 'live') markLiveFailed(false);
  }, [player.phase]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const boxSize = () => ({ width: box.current?.clientWidth ?? 0, height: box.current?.clientHeight ?? 0 });
  const zoomTo = (z: number) => {
    const next = clampZoom(z);
    setZoom(next);
    setPan((p) => clampPan(p, boxSize(), next));
  };
  const name = entry.name || entry.externalId;
  const said = (s: Said | null) => (s === null ? '' : 'text' in s ? s.text : t(s.key, s.values));
  let status: string;
  if (playing) status = player.transport === 'mse' ? t('corvanto.cameras.live_video_mse') : t('corvanto.cameras.live_video');
  else if (still.picture && !still.stale) status = t('corvanto.cameras.age_seconds', { seconds: Math.round((still.ageMs ?? 0) / 1000) });
  else status = still.error ?? t('corvanto.cameras.waiting');
  const liveLabel = player.phase === 'connecting' ? t('corvanto.cameras.connecting') : playing ? t('corvanto.cameras.live') : t('corvanto.cameras.go_live');
  const onLive = () => (player.phase === 'unavailable' ? player.retry() : setWanted((w) => !w));
  const onPointerDown = (e: ReactPointerEvent) => {
    if (zoom <= 1) return;
    drag.current = { x: e.clientX, y: e.clientY, pan };
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    setPan(clampPan({ x: d.pan.x + e.clientX - d.x, y: d.pan.y + e.clientY - d.y }, boxSize(), zoom));
  };
  return (
    <div className="camera-view" role="dialog" aria-modal="true" aria-label={name}>
      <header className="camera-view__header">
        <strong>{name}</strong>
        <span className="camera-view__status" role="status">
          {status}
        </span>
        {online ? (
          <button type="button" className="till-button" aria-label={wanted && player.phase !== 'unavailable' ? t('corvanto.cameras.stop_live') : t('corvanto.cameras.start_live')} aria-pressed={playing} onClick={onLive}>
            {liveLabel}
          </button>
        ) : null}
        <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.cameras.zoom_out')} onClick={() => zoomTo(zoom - 0.5)}>
          −
        </button>
        <span>{zoom.toFixed(1)}×</span>
        <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.cameras.zoom_in')} onClick={() => zoomTo(zoom + 0.5)}>
          +
        </button>
        <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.cameras.zoom_reset')} onClick={() => (zoomTo(1), setPan({ x: 0, y: 0 }))}>
          1:1
        </button>
        <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.cameras.close')} onClick={onClose}>
          ✕
        </button>
      </header>
      <div
        ref={box}
        className="camera-view__stage"
        onWheel={(e) => zoomTo(zoom + (e.deltaY < 0 ? 0.3 : -0.3))}
        onDoubleClick={() => (zoom > 1 ? (zoomTo(1), setPan({ x: 0, y: 0 })) : zoomTo(2))}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        <div className="camera-view__zoom" style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})` }}>
          <video
            ref={video}
            className="camera-view__video"
            muted
            playsInline
            hidden={!playing}
            onLoadedMetadata={(e) => setVideoSize({ w: e.currentTarget.videoWidth, h: e.currentTarget.videoHeight })}
          />
          {!playing ? <CameraTile still={still} label={name} overlay={overlay} /> : null}
        </div>
        {playing && overlay && videoSize ? (
          <span className="camera-view__chips">
            <span className="camera-tile__chip">{resolutionChip(videoSize.w, videoSize.h)}</span>
            <span className="camera-view__live">{t('corvanto.cameras.live_badge')}</span>
          </span>
        ) : null}
        {zoom > 1 ? (
          <div className="camera-view__map" aria-hidden="true">
            <div style={{ width: `${100 / zoom}%`, height: `${100 / zoom}%`, left: `${50 - 50 / zoom - (pan.x / Math.max(1, boxSize().width * zoom)) * 100}%`, top: `${50 - 50 / zoom - (pan.y / Math.max(1, boxSize().height * zoom)) * 100}%` }} />
          </div>
        ) : null}
      </div>
      {failed && !playing ? (
        <div className="camera-view__banner" role="alert">
          {t(still.picture ? 'corvanto.cameras.live_failed_pictures_second' : 'corvanto.cameras.live_failed_pictures')} {said(player.message)}
        </div>
      ) : null}
    </div>
  );
}

// The camera barcode reader: a bottom sheet showing the rear camera, searched five times a
// second. Without a camera or a detector the same sheet takes a typed code.
import { useEffect, useRef, useState } from 'react';

import { useT } from '../i18n/react';
import {
  FRAME_EVERY_MS,
  fitSize,
  passesSelfTest,
  repeatFilter,
  shownBox,
  type Box,
  type Detector,
  type Found,
  type Frame,
} from './scanner';

/** Given a code, answers null when it was used, or a message to show under the video. */
export type CodeHandler = (code: string) => Promise<string | null> | string | null;

type Phase = 'starting' | 'live' | 'no-detector' | 'no-camera';

const PLATFORM_FORMATS = ['ean_13', 'ean_8', 'upc_a', 'upc_e', 'code_128', 'code_39', 'itf', 'qr_code', 'data_matrix'];

// Neither the platform's detector nor the camera's light are in TypeScript's DOM types yet.
declare global {
  var BarcodeDetector: PlatformBarcodeDetectorClass | undefined;
  interface MediaTrackConstraintSet {
    torch?: boolean;
  }
}
type PlatformBarcodeDetector = { detect(image: ImageData): Promise<{ rawValue: string; boundingBox: DOMRectReadOnly }[]> };
type PlatformBarcodeDetectorClass = {
  new (options: { formats: string[] }): PlatformBarcodeDetector;
  getSupportedFormats(): Promise<string[]>;
};

async function platformDetector(): Promise<Detector | null> {
  const Class = globalThis.BarcodeDetector;
  if (!Class) return null;
  try {
    const supported = await Class.getSupportedFormats();
    const formats = PLATFORM_FORMATS.filter((f) => supported.includes(f));
    if (formats.length === 0) return null;
    const native = new Class({ formats });
    return {
      async detect(frame: Frame): Promise<Found | null> {
        const hits = await native.detect(new ImageData(frame.data, frame.width, frame.height));
        const hit = hits.find((h) => h.rawValue !== '');
        if (!hit) return null;
        const b = hit.boundingBox;
        return { code: hit.rawValue, box: { x: b.x, y: b.y, width: b.width, height: b.height } };
      },
    };
  } catch {
    return null;
  }
}

let chosen: Promise<Detector | null> | null = null;

/** The platform's detector when it reads the self-test back, else the software one; asked once. */
export function chooseDetector(): Promise<Detector | null> {
  chosen ??= (async () => {
    const platform = await platformDetector();
    if (platform && (await passesSelfTest(platform))) return platform;
    try {
      const { createSoftwareDetector } = await import('./zxing-detector');
      const software = createSoftwareDetector();
      return (await passesSelfTest(software)) ? software : null;
    } catch {
      // The chunk could not be loaded: ask again next time the camera opens.
      chosen = null;
      return null;
    }
  })();
  return chosen;
}

function beep() {
  try {
    const audio = new AudioContext();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 1800;
    gain.gain.setValueAtTime(0.08, audio.currentTime);
    gain.gain.exponentialRampToValueAtTime(0.0001, audio.currentTime + 0.09);
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.1);
    tone.onended = () => void audio.close();
  } catch {
    // No sound output: the frame around the code still shows the scan.
  }
  navigator.vibrate?.(40);
}

type Torch = { on: boolean; set(on: boolean): Promise<void> };

export function CameraScanner({
  open,
  onCode,
  onClose,
  title,
  hint,
}: {
  open: boolean;
  onCode: CodeHandler;
  onClose: () => void;
  title?: string;
  hint?: string;
}) {
  const { t } = useT();
  const video = useRef<HTMLVideoElement>(null);
  const [phase, setPhase] = useState<Phase>('starting');
  const [message, setMessage] = useState<string | null>(null);
  const [box, setBox] = useState<Box | null>(null);
  const [torch, setTorch] = useState<Torch | null>(null);
  const [typed, setTyped] = useState('');
  const handler = useRef(onCode);
  handler.current = onCode;

  useEffect(() => {
    if (!open) return;
    let stopped = false;
    let stream: MediaStream | null = null;
    let timer: ReturnType<typeof setInterval> | null = null;
    setPhase('starting');
    setMessage(null);
    setBox(null);
    setTorch(null);
    void (async () => {
      const detector = await chooseDetector();
      if (stopped) return;
      if (!detector) return setPhase('no-detector');
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: false, video: { facingMode: { ideal: 'environment' } } });
      } catch {
        if (!stopped) setPhase('no-camera');
        return;
      }
      if (stopped) return stream.getTracks().forEach((track) => track.stop());
      const el = video.current;
      if (!el) return;
      el.srcObject = stream;
      await el.play().catch(() => undefined);
      if (stopped) return;
      setPhase('live');
      const track = stream.getVideoTracks()[0];
      const caps: unknown = track?.getCapabilities?.();
      if (track && typeof caps === 'object' && caps !== null && 'torch' in caps && caps.torch === true) {
        const set = async (on: boolean) => {
          await track.applyConstraints({ advanced: [{ torch: on }] }).catch(() => undefined);
          setTorch({ on, set });
        };
        setTorch({ on: false, set });
      }
      const canvas = document.createElement('canvas');
      const context = canvas.getContext('2d', { willReadFrequently: true });
      const take = repeatFilter();
      let busy = false;
      timer = setInterval(() => {
        if (busy || stopped || !context || el.readyState < 2 || el.videoWidth === 0) return;
        busy = true;
        void (async () => {
          try {
            const size = fitSize(el.videoWidth, el.videoHeight);
            canvas.width = size.width;
            canvas.height = size.height;
            context.drawImage(el, 0, 0, size.width, size.height);
            const found = await detector.detect(context.getImageData(0, 0, size.width, size.height));
            if (stopped || !found || !take(found.code, Date.now())) return;
            beep();
            const shown = el.getBoundingClientRect();
            setBox(found.box ? shownBox(found.box, size, shown) : null);
            const answer = await handler.current(found.code);
            if (!stopped) setMessage(answer);
          } catch {
            // A frame that cannot be read is skipped; the next one is 200 ms away.
          } finally {
            busy = false;
          }
        })();
      }, FRAME_EVERY_MS);
    })();
    return () => {
      stopped = true;
      if (timer !== null) clearInterval(timer);
      stream?.getTracks().forEach((track) => track.stop());
      if (video.current) video.current.srcObject = null;
    };
  }, [open]);

  if (!open) return null;
  const typedOnly = phase === 'no-camera' || phase === 'no-detector';
  const find = async () => {
    const code = typed.trim();
    if (code === '') return;
    setTyped('');
    setMessage(await handler.current(code));
  };
  const heading = title ?? t('corvanto.handheld.scan_title');
  return (
    <div className="handheld__sheet handheld__scanner" role="dialog" aria-label={heading}>
      <h2 className="handheld__title">{heading}</h2>
      {hint && !typedOnly ? <p className="handheld__hint">{hint}</p> : null}
      {phase === 'starting' ? <p role="status">{t('corvanto.handheld.camera_starting')}</p> : null}
      {phase === 'no-detector' ? <p role="alert">{t('corvanto.handheld.camera_no_detector')}</p> : null}
      {phase === 'no-camera' ? <p role="alert">{t('corvanto.handheld.camera_failed')}</p> : null}
      <div className="handheld__camera" hidden={typedOnly}>
        <video ref={video} muted playsInline aria-label={t('corvanto.handheld.camera_video')} />
        {box ? <div className="handheld__camera-box" style={{ left: box.x, top: box.y, width: box.width, height: box.height }} /> : null}
      </div>
      {typedOnly ? (
        <div className="handheld__code">
          <input className="handheld__search" aria-label={t('corvanto.handheld.barcode')} placeholder={t('corvanto.handheld.barcode')} value={typed} onChange={(e) => setTyped(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void find()} />
          <button type="button" className="till-button till-button--primary" onClick={() => void find()}>{t('corvanto.handheld.find')}</button>
        </div>
      ) : null}
      {message ? <p role="alert">{message}</p> : null}
      <div className="handheld__sheet-acts">
        {torch ? (
          <button type="button" className="till-button till-button--outline" onClick={() => void torch.set(!torch.on)}>
            {torch.on ? t('corvanto.handheld.torch_off') : t('corvanto.handheld.torch_on')}
          </button>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
      </div>
    </div>
  );
}

// A code typed or scanned on a handheld: the barcode field with its find button, the camera
// scanner, and what the last try said. The view decides what a code means.
import { useT } from '../i18n/react';
import { CameraScanner } from './CameraScanner';

type Props = {
  code: string;
  onCode: (code: string) => void;
  onFind: () => void;
  message: string | null;
  scanning: boolean;
  onScanning: (scanning: boolean) => void;
  /** A scanned code: null when it was used, else the message the scanner shows. */
  onScanned: (code: string) => Promise<string | null>;
};

export function CodeEntry({ code, onCode, onFind, message, scanning, onScanning, onScanned }: Props) {
  const { t } = useT();
  return (
    <>
      <div className="handheld__code">
        <input className="handheld__search" aria-label={t('corvanto.handheld.barcode')} placeholder={t('corvanto.handheld.barcode')} value={code} onChange={(e) => onCode(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && onFind()} />
        <button type="button" className="till-button till-button--primary" onClick={onFind}>{t('corvanto.handheld.find')}</button>
      </div>
      <button type="button" className="till-button till-button--outline" onClick={() => onScanning(true)}>{t('corvanto.handheld.scan')}</button>
      {message ? <p role="alert">{message}</p> : null}
      <CameraScanner open={scanning} onCode={onScanned} onClose={() => onScanning(false)} />
    </>
  );
}

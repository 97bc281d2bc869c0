// The software barcode detector, for web views without a working platform one. Imported on
// demand only, so the decoder sits in a chunk of its own and costs nothing until a camera opens.
import {
  BarcodeFormat,
  BinaryBitmap,
  DecodeHintType,
  HybridBinarizer,
  MultiFormatReader,
  RGBLuminanceSource,
} from '@zxing/library';

import { boxOfPoints, toGrey, turnQuarter, unturnPoint, type Detector, type Found, type Frame, type Point } from './scanner';

const FORMATS = [
  BarcodeFormat.EAN_13,
  BarcodeFormat.EAN_8,
  BarcodeFormat.UPC_A,
  BarcodeFormat.UPC_E,
  BarcodeFormat.CODE_128,
  BarcodeFormat.CODE_39,
  BarcodeFormat.ITF,
  BarcodeFormat.QR_CODE,
  BarcodeFormat.DATA_MATRIX,
];

function decode(reader: MultiFormatReader, grey: Uint8ClampedArray, width: number, height: number): { text: string; points: Point[] } | null {
  try {
    const result = reader.decodeWithState(new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(grey, width, height))));
    const points = (result.getResultPoints() ?? []).filter((p) => p !== null).map((p) => ({ x: p.getX(), y: p.getY() }));
    return { text: result.getText(), points };
  } catch {
    // Nothing readable in this frame is the usual answer, not a fault.
    return null;
  } finally {
    reader.reset();
  }
}

/** Searches a frame (already at most 960 pixels on its longer side) as it is, then turned a quarter. */
export function createSoftwareDetector(): Detector {
  const reader = new MultiFormatReader();
  const hints = new Map<DecodeHintType, unknown>([
    [DecodeHintType.POSSIBLE_FORMATS, FORMATS],
    [DecodeHintType.TRY_HARDER, true],
  ]);
  reader.setHints(hints);
  return {
    async detect(frame: Frame): Promise<Found | null> {
      const grey = toGrey(frame);
      const flat = decode(reader, grey, frame.width, frame.height);
      if (flat) return { code: flat.text, box: boxOfPoints(flat.points) };
      const turned = decode(reader, turnQuarter(grey, frame.width, frame.height), frame.height, frame.width);
      if (turned) return { code: turned.text, box: boxOfPoints(turned.points.map((p) => unturnPoint(p, frame.height))) };
      return null;
    },
  };
}

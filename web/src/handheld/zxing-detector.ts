// The software barcode detector, for web views without a working platform one. Imported on
// demand only, so the decoder sits in a chunk of its own and costs nothing until a camera opens.
import {
  BarcodeFormat,
  BinaryBitmap,
  DataMatrixReader,
  DecodeHintType,
  HybridBinarizer,
  MultiFormatOneDReader,
  QRCodeReader,
  RGBLuminanceSource,
  type Reader,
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

type Hints = Map<DecodeHintType, unknown>;

// The readers are asked one by one rather than through the library's multi-format reader,
// which logs every "nothing found" as a warning: five frames a second would flood the log.
function decode(readers: Reader[], hints: Hints, grey: Uint8ClampedArray, width: number, height: number): { text: string; points: Point[] } | null {
  const bitmap = new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(grey, width, height)));
  for (const reader of readers) {
    try {
      const result = reader.decode(bitmap, hints);
      const points = (result.getResultPoints() ?? []).filter((p) => p !== null).map((p) => ({ x: p.getX(), y: p.getY() }));
      return { text: result.getText(), points };
    } catch {
      // Nothing readable for this reader is the usual answer, not a fault.
    } finally {
      reader.reset();
    }
  }
  return null;
}

/** Searches a frame (already at most 960 pixels on its longer side) as it is, then turned a quarter. */
export function createSoftwareDetector(): Detector {
  const hints: Hints = new Map<DecodeHintType, unknown>([
    [DecodeHintType.POSSIBLE_FORMATS, FORMATS],
    [DecodeHintType.TRY_HARDER, true],
  ]);
  const readers: Reader[] = [new MultiFormatOneDReader(hints), new QRCodeReader(), new DataMatrixReader()];
  return {
    async detect(frame: Frame): Promise<Found | null> {
      const grey = toGrey(frame);
      const flat = decode(readers, hints, grey, frame.width, frame.height);
      if (flat) return { code: flat.text, box: boxOfPoints(flat.points) };
      const turned = decode(readers, hints, turnQuarter(grey, frame.width, frame.height), frame.height, frame.width);
      if (turned) return { code: turned.text, box: boxOfPoints(turned.points.map((p) => unturnPoint(p, frame.height))) };
      return null;
    },
  };
}

// One zone of the floor plan drawn to scale: tables as buttons with their chairs, and decor. The
// floor screen and the table picker differ only in what they pass.
import { memo, type CSSProperties, type ReactNode } from 'react';

import { useT } from '../i18n/react';
import { CHAIR_PX, chairFills, chairPositions, type Occupancy } from './look';
import { FLOOR_HEIGHT, FLOOR_WIDTH, ZOOM_MAX, ZOOM_MIN, ZOOM_STEP, type FloorDecor, type FloorTable } from './plan';
import type { FloorCorners } from './floor-plan';
import './floor.css';

const pct = (value: number, of: number) => `${(value / of) * 100}%`;

function box(item: { x: number; y: number; w: number; h: number; rotation: number }, floorW: number, floorH: number): CSSProperties {
  return {
    left: pct(item.x, floorW),
    top: pct(item.y, floorH),
    width: pct(item.w, floorW),
    height: pct(item.h, floorH),
    transform: item.rotation ? `rotate(${item.rotation}deg)` : undefined,
  };
}

function cornerRadii(corners: FloorCorners | undefined, w: number, h: number): CSSProperties {
  if (!corners || corners.r <= 0) return {};
  const r = Math.min(corners.r, Math.min(w, h) / 2);
  const radius = (on: boolean) => (on ? `${(r / w) * 100}% / ${(r / h) * 100}%` : '0');
  return {
    borderTopLeftRadius: radius(corners.tl),
    borderTopRightRadius: radius(corners.tr),
    borderBottomRightRadius: radius(corners.br),
    borderBottomLeftRadius: radius(corners.bl),
  };
}

function Chairs({ item, occupancy }: { item: Pick<FloorTable, 'seats' | 'shape' | 'seatSide' | 'w' | 'h'>; occupancy: Occupancy }) {
  const chairs = chairPositions(item);
  const fills = chairFills(chairs.length, occupancy);
  return (
    <>
      {chairs.map((chair, i) => {
        const fill = fills[i]!;
        const style: CSSProperties = {
          left: `calc(${chair.x * 100}% + ${chair.dx - CHAIR_PX / 2}px)`,
          top: `calc(${chair.y * 100}% + ${chair.dy - CHAIR_PX / 2}px)`,
        };
        let className = 'floor-chair';
        if (fill === 'faint') className += ' floor-chair--faint';
        else if (fill.filled) {
          className += ' floor-chair--filled';
          if (fill.color) style.background = fill.color;
        }
        return <span key={i} className={className} style={style} aria-hidden="true" />;
      })}
    </>
  );
}

function Decor({ decor, floorW, floorH }: { decor: FloorDecor; floorW: number; floorH: number }) {
  const style: CSSProperties = { ...box(decor, floorW, floorH), ...(decor.form === 'ellipse' ? { borderRadius: '50%' } : cornerRadii(decor.corners, decor.w, decor.h)) };
  if (decor.color) {
    if (decor.fill === 'solid') Object.assign(style, { background: decor.color, borderColor: decor.color });
    else if (decor.fill === 'outline') Object.assign(style, { borderColor: decor.color, color: decor.color, background: `${decor.color}26` });
    else style.color = decor.color;
  }
  return (
    <div className={`floor-decor floor-decor--${decor.fill}`} style={style} aria-hidden="true" data-decor={decor.id}>
      {decor.text ? <span className="floor-decor__text">{decor.text}</span> : null}
      {decor.seats > 0 ? <Chairs item={{ seats: Math.min(decor.seats, 16), shape: 'counter', seatSide: decor.seatSide, w: decor.w, h: decor.h }} occupancy={undefined} /> : null}
    </div>
  );
}

// 8 % of the table's width plus 10 % of its height, within 10 to 17 px; the canvas is a
// container, and its height is its width scaled by the floor's proportions.
const contentSize = (table: FloorTable, floorW: number) => `clamp(10px, ${((0.08 * table.w + 0.1 * table.h) / floorW) * 100}cqw, 17px)`;

export type TableLook = { className?: string; style?: CSSProperties; content?: ReactNode; disabled?: boolean };

export function FloorCanvas({ tables, decor, floorW = FLOOR_WIDTH, floorH = FLOOR_HEIGHT, zoom = 100, grid = false, zoneColor, onTableClick, occupancyOf, lookOf, overlay, underlay }: {
  tables: FloorTable[];
  decor: FloorDecor[];
  floorW?: number;
  floorH?: number;
  zoom?: number;
  grid?: boolean;
  zoneColor?: string;
  onTableClick?: (table: FloorTable) => void;
  occupancyOf?: (table: FloorTable) => Occupancy;
  lookOf?: (table: FloorTable) => TableLook;
  /** Drawn over the plan in its own units' frame (the floor editor's handles). */
  overlay?: ReactNode;
  /** Drawn over the decor and under the tables (the cameras' cones and markers). */
  underlay?: ReactNode;
}) {
  // The margin leaves room for the chairs outside the edge tables.
  const style: CSSProperties = { width: `calc(${zoom}% - 22px)`, aspectRatio: `${floorW} / ${floorH}` };
  if (zoneColor) style.backgroundColor = `${zoneColor}26`;
  if (grid) style.backgroundSize = `${(5 / floorW) * 100}% ${(5 / floorH) * 100}%`;
  return (
    <div className={grid ? 'floor-canvas floor-canvas--grid' : 'floor-canvas'} style={style}>
      {decor.map((item) => <Decor key={item.id} decor={item} floorW={floorW} floorH={floorH} />)}
      {underlay}
      {tables.map((table) => (
        <TableButton key={table.id} table={table} floorW={floorW} floorH={floorH} look={lookOf?.(table) ?? NO_LOOK} occupancy={occupancyOf?.(table)} onClick={onTableClick} />
      ))}
      {overlay}
    </div>
  );
}

const NO_LOOK: TableLook = {};

// Drawn again only when its own table, look or occupancy is a new value.
const TableButton = memo(function TableButton({ table, floorW, floorH, look, occupancy, onClick }: {
  table: FloorTable;
  floorW: number;
  floorH: number;
  look: TableLook;
  occupancy: Occupancy;
  onClick?: (table: FloorTable) => void;
}) {
  const name = table.name || table.id;
  const tableStyle: CSSProperties = {
    ...box(table, floorW, floorH),
    ...(table.shape === 'round' ? { borderRadius: '50%' } : cornerRadii(table.corners, table.w, table.h)),
    ...(table.color ? { borderColor: table.color } : {}),
    ...look.style,
  };
  return (
    <button
      type="button"
      className={['floor-table', look.className].filter(Boolean).join(' ')}
      style={tableStyle}
      aria-label={name}
      data-table={table.id}
      disabled={look.disabled || !onClick}
      onClick={() => onClick?.(table)}
    >
      <Chairs item={table} occupancy={occupancy} />
      <span className="floor-table__content" style={{ transform: table.rotation ? `rotate(${-table.rotation}deg)` : undefined, fontSize: contentSize(table, floorW) }}>
        {look.content ?? name}
      </span>
    </button>
  );
});

export function ZoomControl({ zoom, onZoom }: { zoom: number; onZoom: (zoom: number) => void }) {
  const { t } = useT();
  return (
    <div className="floor-zoom" role="group" aria-label={t('corvanto.floor.zoom')}>
      <button type="button" className="till-button" aria-label={t('corvanto.floor.zoom_out')} disabled={zoom <= ZOOM_MIN} onClick={() => onZoom(Math.max(ZOOM_MIN, zoom - ZOOM_STEP))}>
        −
      </button>
      <output className="floor-zoom__value">{zoom}%</output>
      <button type="button" className="till-button" aria-label={t('corvanto.floor.zoom_in')} disabled={zoom >= ZOOM_MAX} onClick={() => onZoom(Math.min(ZOOM_MAX, zoom + ZOOM_STEP))}>
        +
      </button>
    </div>
  );
}

// What a screen shows while its data comes: a spinner, an overlay over a busy part, or, for the
// first screen, the boot splash itself held up a little longer with a label under its keyline.
import { useLayoutEffect, useState } from 'react';
import { createPortal } from 'react-dom';

import { currentSkin, skinPicture } from './skin/skin';
import { dismissBootSplash, holdBootSplash, releaseBootSplash } from './splash';

type LoadingProps = {
  variant?: 'full' | 'backdrop';
  label?: string;
  brand?: boolean;
  className?: string;
};

function classes(...names: (string | undefined | false)[]): string {
  return names.filter(Boolean).join(' ');
}

function BrandLoading({ label, className }: { label?: string; className?: string }) {
  // Read once: the page's splash is either still there or gone for good.
  const [status] = useState(() => document.querySelector<HTMLElement>('#boot-splash .boot-splash__status'));
  useLayoutEffect(() => {
    holdBootSplash();
    return () => {
      releaseBootSplash();
      dismissBootSplash();
    };
  }, []);
  const text = label ? (
    <p role="status" className="boot-splash__label">
      {label}
    </p>
  ) : null;
  if (status?.isConnected) return text ? createPortal(text, status) : null;
  const skin = {
    productName: currentSkin().productName,
    mark: skinPicture('mark'),
    wordmark: skinPicture('wordmark'),
    wordmarkDark: skinPicture('wordmark-dark'),
  };
  return (
    <div
      className={classes('boot-splash boot-splash--still boot-splash--accent', !skin.mark && 'boot-splash--no-mark', className)}
    >
      <div className="boot-splash__lockup">
        {skin.mark ? <img className="boot-splash__mark" src={skin.mark} alt="" aria-hidden="true" /> : null}
        {skin.wordmark ? (
          <>
            <img className="boot-splash__wordmark boot-splash__wordmark--light" src={skin.wordmark} alt={skin.productName} />
            <img
              className="boot-splash__wordmark boot-splash__wordmark--dark"
              src={skin.wordmarkDark ?? skin.wordmark}
              alt=""
              aria-hidden="true"
            />
          </>
        ) : (
          <p className="boot-splash__name">{skin.productName}</p>
        )}
        <div className="boot-splash__status">
          <span className="boot-splash__keyline" aria-hidden="true" />
          {text}
        </div>
      </div>
    </div>
  );
}

export function Loading({ variant = 'full', label, brand = false, className }: LoadingProps) {
  if (brand && variant === 'full') return <BrandLoading label={label} className={className} />;
  const size = variant === 'backdrop' ? 24 : 32;
  return (
    <div className={classes('loading', `loading--${variant}`, className)} role="status" aria-busy="true">
      <span className="loading__spinner" style={{ width: size, height: size }} aria-hidden="true" />
      {label ? <span className="loading__label">{label}</span> : null}
    </div>
  );
}

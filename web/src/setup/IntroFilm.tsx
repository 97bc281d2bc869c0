// Three slides that say what the product is, shown once per installation before the join screen
// of a device that starts on it.
import { useRef, useState } from 'react';

import { languageDirection } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { SLIDES, stepOf, stepped } from './intro';

const I = 'corvanto.intro.';
const PICTURES = ['🧾', '📶', '📷'];

export function IntroFilm({ onFinished }: { onFinished: () => void }) {
  const { t, language } = useT();
  const [slide, setSlide] = useState(0);
  const touchX = useRef<number | null>(null);
  const rtl = languageDirection(language) === 'rtl';
  const last = slide === SLIDES - 1;
  const n = slide + 1;
  return (
    <main
      className="intro-film"
      tabIndex={-1}
      onKeyDown={(e) => setSlide((s) => stepped(s, stepOf({ key: e.key }, rtl)))}
      onTouchStart={(e) => (touchX.current = e.touches[0]?.clientX ?? null)}
      onTouchEnd={(e) => {
        const start = touchX.current;
        const end = e.changedTouches[0]?.clientX;
        touchX.current = null;
        if (start !== null && end !== undefined) setSlide((s) => stepped(s, stepOf({ swipeDx: end - start }, rtl)));
      }}
    >
      <section className="intro-film__slide" aria-roledescription="slide" aria-label={t(`${I}go_to`, { n, count: SLIDES })}>
        <div className="intro-film__picture" aria-hidden="true">{PICTURES[slide]}</div>
        <h1>{t(`${I}s${n}_title`)}</h1>
        <p>{t(`${I}s${n}_body`)}</p>
      </section>
      <div className="intro-film__dots" role="group" aria-label={t(`${I}progress`)}>
        {Array.from({ length: SLIDES }, (_, i) => (
          <button key={i} type="button" aria-current={i === slide ? 'step' : undefined} aria-label={t(`${I}go_to`, { n: i + 1, count: SLIDES })} onClick={() => setSlide(i)} />
        ))}
      </div>
      <div className="intro-film__buttons">
        {last ? null : <button type="button" className="button-outline" onClick={onFinished}>{t(`${I}skip`)}</button>}
        <button type="button" className="button-primary" onClick={() => (last ? onFinished() : setSlide((s) => stepped(s, 1)))}>
          {last ? t(`${I}get_started`) : t(`${I}next`)}
        </button>
      </div>
    </main>
  );
}

// The built-in wording of every e-mail, used where the venue wrote none for the kind and
// language or left a field blank. Every footer is empty.
export type Wording = { subject: string; intro: string; footer: string };

const BUILT_IN: Record<string, Record<'en' | 'ka', { subject: string; intro: string }>> = {
  purchase_order: {
    en: {
      subject: '{venue} — purchase order {orderNumber}',
      intro: 'Purchase order {orderNumber} from {venue} is attached. Please confirm availability and delivery.',
    },
    ka: {
      subject: '{venue} — შესყიდვის შეკვეთა {orderNumber}',
      intro: 'თანდართულია შესყიდვის შეკვეთა {orderNumber} ({venue}). გთხოვთ დაადასტუროთ ხელმისაწვდომობა და მიწოდება.',
    },
  },
  receipt: {
    en: {
      subject: 'Your receipt from {venue}',
      intro: 'Thank you for visiting {venue}. Your receipt for order {orderNumber} on {date} is attached.',
    },
    ka: {
      subject: 'თქვენი ჩეკი — {venue}',
      intro: 'გმადლობთ, რომ ესტუმრეთ {venue}-ს. თანდართულია ჩეკი შეკვეთაზე {orderNumber}, თარიღი {date}.',
    },
  },
  bill: {
    en: {
      subject: 'Your bill from {venue}',
      intro: 'Here is the bill for order {orderNumber} at {venue}. It is not a receipt — payment has not been taken yet.',
    },
    ka: {
      subject: 'თქვენი ანგარიში — {venue}',
      intro: 'თანდართულია ანგარიში შეკვეთაზე {orderNumber} ({venue}). ეს არ არის ჩეკი — გადახდა ჯერ არ შესრულებულა.',
    },
  },
  check: {
    en: { subject: 'Your share of the bill at {venue}', intro: 'Here is your part of the bill for order {orderNumber} at {venue}.' },
    ka: { subject: 'თქვენი წილი ანგარიშში — {venue}', intro: 'თანდართულია თქვენი წილი ანგარიშში შეკვეთაზე {orderNumber} ({venue}).' },
  },
  report_close: {
    en: { subject: '{venue} — the day\'s close for {date}', intro: 'The close for {date} at {venue} is attached.' },
    ka: { subject: '{venue} — დღის დახურვა, {date}', intro: 'თანდართულია {date}-ის დღის დახურვა ({venue}).' },
  },
};

/** The built-in wording of a kind in a language: Georgian for "ka", else English; a kind
 * without one has the document's name as subject and empty texts. */
export function builtInWording(kind: string, language: string): Wording {
  const kinds = BUILT_IN[kind];
  if (!kinds) return { subject: '{documentName}', intro: '', footer: '' };
  return { ...kinds[language === 'ka' ? 'ka' : 'en'], footer: '' };
}

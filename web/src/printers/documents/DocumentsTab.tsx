// "Documents": the receipt and bill template with its profiles and the rules that pick them,
// receipt numbering, the kitchen ticket, the bag slip and the register reports. The six values are
// written together through the save bar; the preview is laid out by the builder that prints.
import { memo, startTransition, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';

import { isPageTemplate, SHEETS, sheetOf, type PageDoc, type PayeeAccount } from '../../documents/page';
import { registerReportText, reportSettingsOf, sampleReportSession, type ReportKind } from '../../documents/register-report';
import { bagSlipOps, kitchenTicketOps } from '../../documents/kitchen';
import { amountFormatter, opsText, type Charset, type PaperWidth } from '../../documents/roll';
import { sampleOrder } from '../../documents/sample-order';
import { formatBusinessDate, formatDateTime } from '../../format/dates';
import { intakeBoard, subscribeIntakeBoard } from '../../intake/board';
import { moneySettings } from '../../format/money';
import { fixedT, i18next } from '../../i18n/i18n';
import { useT, useTablesAdded } from '../../i18n/react';
import { useLoaderInto } from '../../loader';
import { LoadFailedNotice } from '../../notices';
import type { BagSlipDocInput, KitchenTicketDocInput, LegalEntityDoc, SettingsRead } from '../../generated/records';
import { readSettings } from '../../platform/client';
import { PLATFORM_NAMES, platformLabel } from '../../platform/platforms';
import { writeSettingEntries } from '../../platform/settings';
import { settingsActor } from '../../staff/settings-actor';
import { payeeAccountsOf } from '../../printing/pages';
import { printerRecordsOf, type PrinterRecord } from '../../printing/config';
import { PictureRow } from '../../ui/gallery/PictureRow';
import { useHeldPictures } from '../../ui/gallery/pictures';
import { Choice, FieldRow, SwitchRow } from '../../ui/settings-rows';
import '../../ui/setup-tabs.css';
import { useSettingsSection } from '../../ui/settings-sections';
import '../printers.css';
import { PagePreview } from '../../documents/PagePreview';
import { pagePreview, rollPreview as receiptRollPreview } from './preview';
import {
  addProfile, deleteProfile, dueDaysOf, FORM_KEYS, foldedTitle, tickAccount, withLayout, formOf, freshProfileId, linesOf, listingChoices, problemsOf, sameForm, saveEntries, withChoice, withLines, withSwitch,
  type DocumentsForm, type Rule, type Template,
} from './form';

type Sub = 'receipt' | 'kitchen' | 'bagSlip' | 'reports';
const SUBS: readonly Sub[] = ['receipt', 'kitchen', 'bagSlip', 'reports'];
type Loaded = {
  form: DocumentsForm; printers: PrinterRecord[]; venueName: string; brands: { slug: string; name: string }[]; accounts: { id: string; label: string }[];
  payeeAccounts: PayeeAccount[]; legalName: string; country: string | null; venueAddress: string; venuePhone: string;
};
const PLATFORMS = Object.keys(PLATFORM_NAMES);
const CHANNELS = ['dine_in', 'takeaway', 'delivery', 'bar', 'other'] as const;
const DATE_FORMATS = ['YYYY-MM-DD', 'DD.MM.YYYY', 'MM/DD/YYYY'] as const;
const DATE_SAMPLES: Record<string, string> = { 'YYYY-MM-DD': '2026-08-04', 'DD.MM.YYYY': '04.08.2026', 'MM/DD/YYYY': '08/04/2026' };
const ACCENTS = ['none', 'charcoal', 'navy', 'forest', 'wine', 'amber'] as const;
type PageBlock = 'guestBlock' | 'billTo' | 'paymentBlock' | 'invoiceTitle' | 'vatBreakdown' | 'vatRateColumn' | 'signatureLine' | 'pageNumbers';
const PAGE_BLOCKS: readonly [PageBlock, boolean][] = [
  ['guestBlock', true], ['billTo', true], ['paymentBlock', true], ['invoiceTitle', false], ['vatBreakdown', true], ['vatRateColumn', false],
  ['signatureLine', false], ['pageNumbers', true],
];
const LANGUAGES = [{ value: 'en', label: 'English' }, { value: 'ka', label: 'ქართული (Georgian)' }];

async function readAll(): Promise<Loaded> {
  // The six values are the form: a failed read fails the tab rather than showing defaults a save would store.
  const [read, venue] = await Promise.all([
    readSettings(FORM_KEYS),
    readSettings(['printers', 'brands', 'venue.name', 'venue.country', 'venue.legalEntity']).catch((): SettingsRead => ({})),
  ]);
  const legal = venue['venue.legalEntity'] ?? null;
  const venueName = venue['venue.name'] ?? null;
  const country = venue['venue.country'] ?? null;
  return {
    form: formOf(read),
    printers: printerRecordsOf(venue.printers),
    venueName: venueName?.trim() || 'Corvanto',
    brands: (venue.brands ?? []).map((b) => ({ slug: b.slug, name: b.name ?? b.slug })),
    accounts: accountsOf(legal),
    payeeAccounts: payeeAccountsOf(legal),
    legalName: legal?.name ?? '',
    venueAddress: legal?.address ?? '',
    venuePhone: legal?.phone ?? '',
    country,
  };
}

/** The legal entity's bank accounts, by id, named as the bill prints them. */
function accountsOf(legal: LegalEntityDoc | null | undefined): { id: string; label: string }[] {
  return (legal?.paymentAccounts ?? []).map((a) => ({ id: a.id, label: [a.label, a.bankName, a.account].filter((x) => x).join(' · ') }));
}

declare global {
  interface Window {
    /** For the documents benchmark: the receipt preview's compose and layout with the footer typed, without the screen around it. */
    corvantoDocumentsBench?: { bareReceipt: (footer: string) => string };
  }
}

/** A block laid out again only when its key (or the loaded facts) change; its handlers edit through functional updates. */
const Kept = memo(function Kept({ render }: { memoKey: string; loaded: Loaded; render: () => ReactNode }) {
  return <>{render()}</>;
}, (a, b) => a.memoKey === b.memoKey && a.loaded === b.loaded);

/** The footer typed into the shown template's box, ahead of the form: the preview reads it as
 *  it is typed, while the form (and the options column, the save bar) take it in a transition. */
type Draft = { template: string; text: string } | null;
type DraftStore = { get: () => Draft; set: (next: Draft) => void; subscribe: (listener: () => void) => () => void };
function draftStore(): DraftStore {
  let value: Draft = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

type PreviewProps = {
  memoKey: string; loaded: Loaded; templateId: string; selected: Template; draft: DraftStore; label: string; pageLabel: string;
  logo: string | null; logoLabel: string; compose: (template: Template) => string | PageDoc;
};
/** The receipt pane's preview: drawn again for a typed footer without the tab around it, and for
 *  anything else only when its key (or the loaded facts) change. */
const LivePreview = memo(function LivePreview({ templateId, selected, draft, label, pageLabel, logo, logoLabel, compose }: PreviewProps) {
  const typed = useSyncExternalStore(draft.subscribe, draft.get);
  const preview = compose(typed && typed.template === templateId ? { ...selected, footerLines: linesOf(typed.text) } : selected);
  return typeof preview === 'string' ? (
    <>
      {logo ? <img className="documents-preview__logo" src={logo} alt={logoLabel} /> : null}
      <pre className="documents-preview" role="img" aria-label={label}>{preview}</pre>
    </>
  ) : <PagePreview doc={preview} label={pageLabel} logoLabel={logoLabel} />;
}, (a, b) => a.memoKey === b.memoKey && a.loaded === b.loaded && a.logo === b.logo);

type WithLogo = { logo?: string | null; logoRef?: unknown };
const logoOf = (value: WithLogo | undefined): string => value?.logo ?? '';
/** A template's or slip's logo chosen by hand: its brand-mark pointer goes with the old picture. */
function withLogo<T extends WithLogo>(value: T, url: string): T {
  return { ...value, logo: url === '' ? undefined : url, logoRef: undefined };
}

/** The logo printed at the top: the picture (or its address while it is read), picked from the
 *  venue's held pictures, or none. */
function LogoRow({ url, shown, onChange }: { url: string; shown: string | undefined; onChange: (url: string) => void }) {
  const { t } = useT();
  const D = 'corvanto.documents_tab.';
  return <PictureRow url={url} shown={shown} onChange={onChange} labelled words={{
    name: t(`${D}logo`), none: t(`${D}logo_none`), picture: t(`${D}logo_picture`), choose: t(`${D}logo_choose`),
    replace: t(`${D}logo_replace`), clear: t(`${D}logo_remove`), dialog: t(`${D}logo_dialog`),
  }} />;
}

type DateFormat = (typeof DATE_FORMATS)[number];
/** A ticket's or slip's stored date and clock formats, as its builder takes them. */
function stampFormats(value: KitchenTicketDocInput | BagSlipDocInput): { dateFormat?: DateFormat; timeFormat?: '12h' } {
  const out: { dateFormat?: DateFormat; timeFormat?: '12h' } = {};
  if (value.dateFormat) out.dateFormat = value.dateFormat;
  if (value.timeFormat === '12h') out.timeFormat = '12h';
  return out;
}

export function DocumentsTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [saved, setSaved] = useState<DocumentsForm | null>(null);
  const [form, setForm] = useState<DocumentsForm | null>(null);
  const [sub, setSub] = useState<Sub>('receipt');
  const [template, setTemplate] = useState<string>('default');
  const [variant, setVariant] = useState<'receipt' | 'bill'>('receipt');
  const [reportKind, setReportKind] = useState<ReportKind>('X');
  // A reset lays the boxes that keep their own text out again, from the restored form.
  const [resets, setResets] = useState(0);
  const [draft] = useState(draftStore);
  // The bridge's connected venues, as text so that the tab draws again only when they change, not
  // on every order event the board takes.
  const listingsText = useSyncExternalStore(subscribeIntakeBoard, () => JSON.stringify(listingChoices(intakeBoard(), platformLabel)));
  const listings = useMemo(() => listingChoices(intakeBoard(), platformLabel), [listingsText]);
  // A document language's titles are read through its table, which lands after the first look-up.
  const tables = useTablesAdded();
  const read = useLoaderInto(readAll, 'document settings', (data) => {
    setLoaded(data);
    setSaved(data.form);
    setForm(data.form);
  });
  useSettingsSection('documents', {
    isDirty: saved !== null && form !== null && !sameForm(saved, form),
    problems: form ? problemsOf(form) : [],
    submit: async () => {
      if (!form) return;
      // A footer typed a moment ago may not have reached the form yet: saved with it all the same.
      const typed = draft.get();
      const next = typed ? withFooter(form, typed.template, typed.text) : form;
      await writeSettingEntries(settingsActor(), saveEntries(next));
      setSaved(next);
    },
    reset: () => {
      if (!saved) return;
      draft.set(null);
      setForm(saved);
      setResets((n) => n + 1);
    },
  }, { label: t('corvanto.documents_tab.title') });

  const bareReceipt = useRef<((footer: string) => string) | null>(null);
  useEffect(() => {
    window.corvantoDocumentsBench = { bareReceipt: (footer) => bareReceipt.current?.(footer) ?? '' };
    return () => {
      delete window.corvantoDocumentsBench;
    };
  }, []);
  // The shown copies of the logos the receipt pane and the bag slip print.
  const templateLogo = logoOf(template === 'default' ? form?.receipt : form?.profiles.find((p) => p.id === template) ?? form?.receipt);
  const slipLogo = logoOf(form?.bagSlip);
  const logos = useHeldPictures([templateLogo, slipLogo]);
  const receiptPrinter = useMemo(() => loaded?.printers.find((p) => p.transport !== 'document' && (p.roles ?? []).includes('receipt')) ?? null, [loaded]);
  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !form) return null;

  // Edits made through the form as it is now: a block skipped by its memo holds an older form.
  const edit = (change: (form: DocumentsForm) => DocumentsForm) => setForm((f) => (f ? change(f) : f));
  const profile = template === 'default' ? undefined : form.profiles.find((p) => p.id === template);
  const selected: Template = profile ?? form.receipt;
  // A template's edit keeps what it does not touch: the receipt's numbering, a profile's id and name.
  const editTemplate = (change: (value: Template) => Template) => setForm((f) => {
    if (!f) return f;
    if (template === 'default') return { ...f, receipt: { ...f.receipt, ...change(f.receipt) } };
    return { ...f, profiles: f.profiles.map((p) => (p.id === template ? { ...p, ...change(p) } : p)) };
  });
  const editPart = <P extends 'kitchen' | 'bagSlip' | 'reports'>(part: P, change: (value: DocumentsForm[P]) => DocumentsForm[P]) =>
    setForm((f) => (f ? { ...f, [part]: change(f[part]) } : f));
  const numbering = form.receipt.numbering ?? {};
  const numberingOn = numbering.mode === 'local';
  const pageLayout = selected.pageLayout ?? {};
  const language = selected.locale || 'en';

  const paper: PaperWidth = receiptPrinter?.paperWidth ?? '80mm';
  const charset: Charset = receiptPrinter?.encoding ?? 'ascii';
  const onPage = isPageTemplate(selected.page);
  const officePrinter = loaded.printers.find((p) => p.transport === 'document') ?? null;
  const sheet = sheetOf(officePrinter?.sheet, loaded.country);
  const shownLogo = logos.get(templateLogo) ?? null;
  const composePreview = (template: Template) => (onPage
    ? pagePreview(template, variant, loaded.venueName, sheet, { name: loaded.legalName || loaded.venueName, accounts: loaded.payeeAccounts }, shownLogo)
    : receiptRollPreview(template, variant, loaded.venueName, paper, charset));
  bareReceipt.current = (footer) => receiptRollPreview({ ...selected, footerLines: linesOf(footer) }, variant, loaded.venueName, paper, charset);
  // What the chosen language's title turns into on each printer of the roles whose head cannot carry it.
  const warningsFor = (lang: string, roles: readonly string[], titleKey: string): string[] => {
    if (lang === 'en') return [];
    const title = String(fixedT(lang)(titleKey));
    return loaded.printers.filter((p) => p.transport !== 'document' && (p.roles ?? []).some((r) => roles.includes(r))).flatMap((p) => {
      const encoding = p.encoding ?? 'ascii';
      if (encoding === 'utf8') return [];
      const folded = foldedTitle(title, encoding);
      return [t('corvanto.documents_tab.language_warning', {
        language: LANGUAGES.find((l) => l.value === lang)?.label ?? lang, rendered: folded === null ? t('corvanto.documents_tab.nothing_at_all') : `\u201c${folded}\u201d`, printer: p.name, encoding,
      })];
    });
  };
  const languageWarnings = warningsFor(language, ['receipt'], 'receipt.title_receipt');
  const warningLines = (lines: string[]) => lines.map((w) => <p key={w} role="status" className="settings-warning">{w} {t('corvanto.documents_tab.language_advice')}</p>);

  const ruleOptions = {
    platformVenueId: [{ value: '', label: t('corvanto.documents_tab.any_listing') }, ...listings],
    platform: [{ value: '', label: t('corvanto.documents_tab.any_platform') }, ...PLATFORMS.map((p) => ({ value: p, label: platformLabel(p) }))],
    brand: [{ value: '', label: t('corvanto.documents_tab.any_brand') }, ...loaded.brands.map((b) => ({ value: b.slug, label: b.name }))],
    channel: [{ value: '', label: t('corvanto.documents_tab.any_channel') }, ...CHANNELS.map((c) => ({ value: c, label: t(`corvanto.documents_tab.channel_${c}`) }))],
  };
  const editRule = (index: number, change: (rule: Rule) => Rule) => setForm((f) => (f ? { ...f, assign: f.assign.map((r, i) => (i === index ? change(r) : r)) } : f));
  const matchChoice = (rule: Rule, key: 'platformVenueId' | 'platform' | 'brand' | 'channel', value: string): Rule =>
    ({ ...rule, match: withChoice(rule.match, key, value) });

  // The options are laid out again only when something but the typed footer changed: a footer
  // keystroke recomposes the preview alone. The footer box keeps its own text; a logo read lays out its row.
  const withoutFooter = <T extends Template>({ footerLines: _footer, ...rest }: T) => rest;
  const fieldsKey = JSON.stringify([template, resets, i18next.language, tables, [...logos.keys()], listingsText, template === 'default'
    ? { ...form, receipt: withoutFooter(form.receipt) } : { ...form, profiles: form.profiles.map((p) => (p.id === template ? withoutFooter(p) : p)) }]);
  const receiptPane = () => (
    <div className="documents-tab__split">
      <Kept memoKey={fieldsKey} loaded={loaded} render={() => (
      <div className="settings-block">
        <h2 className="settings-row__label">{t('corvanto.documents_tab.when_print')}</h2>
        <SwitchRow label={t('corvanto.documents_tab.print_on_close')} checked={form.receipt.printOnClose !== false}
          onChange={(on) => edit((form) => ({ ...form, receipt: { ...form.receipt, printOnClose: on ? undefined : false } }))} />
        <SwitchRow label={t('corvanto.documents_tab.print_refund')} checked={form.receipt.printRefund !== false}
          onChange={(on) => edit((form) => ({ ...form, receipt: { ...form.receipt, printRefund: on ? undefined : false } }))} />
        <SwitchRow label={t('corvanto.documents_tab.numbering')} checked={numberingOn}
          onChange={(on) => edit((form) => ({ ...form, receipt: { ...form.receipt, numbering: { ...numbering, mode: on ? 'local' : 'none' } } }))} />
        {numberingOn ? (
          <>
            <FieldRow label={t('corvanto.documents_tab.first_number')}>
              {(id) => <input id={id} type="text" inputMode="numeric" value={String(numbering.start ?? 1)} onChange={(e) => {
                const n = Number(e.target.value);
                if (/^\d+$/.test(e.target.value) && n >= 1) edit((form) => ({ ...form, receipt: { ...form.receipt, numbering: { ...numbering, start: n } } }));
              }} />}
            </FieldRow>
            <FieldRow label={t('corvanto.documents_tab.prefix')}>
              {(id) => <input id={id} type="text" maxLength={8} value={numbering.prefix ?? ''} onChange={(e) => edit((form) => ({ ...form, receipt: { ...form.receipt, numbering: { ...numbering, prefix: e.target.value.trim().slice(0, 8) } } }))} />}
            </FieldRow>
          </>
        ) : null}

        <h2 className="settings-row__label">{t('corvanto.documents_tab.templates')}</h2>
        <div className="settings-actions" role="group" aria-label={t('corvanto.documents_tab.templates')}>
          <button type="button" className={template === 'default' ? '' : 'button-outline'} aria-pressed={template === 'default'} onClick={() => setTemplate('default')}>{t('corvanto.documents_tab.default_template')}</button>
          {form.profiles.map((p) => (
            <button key={p.id} type="button" className={template === p.id ? '' : 'button-outline'} aria-pressed={template === p.id} onClick={() => setTemplate(p.id)}>{p.name.trim() || t('corvanto.documents_tab.unnamed')}</button>
          ))}
          <button type="button" className="button-outline" onClick={() => {
            const id = freshProfileId(form);
            edit((form) => addProfile(form, id));
            setTemplate(id);
          }}>{t('corvanto.documents_tab.add_profile')}</button>
        </div>
        {template !== 'default' ? (
          <>
            <FieldRow label={t('corvanto.documents_tab.profile_name')}>
              {(id) => <input id={id} type="text" value={profile?.name ?? ''} onChange={(e) => {
                const name = e.target.value;
                edit((form) => ({ ...form, profiles: form.profiles.map((p) => (p.id === template ? { ...p, name } : p)) }));
              }} />}
            </FieldRow>
            <div className="settings-actions">
              <button type="button" className="button-outline" onClick={() => {
                edit((form) => deleteProfile(form, template));
                setTemplate('default');
              }}>{t('corvanto.documents_tab.delete_profile')}</button>
            </div>
          </>
        ) : null}
        <FieldRow label={t('corvanto.documents_tab.paper')}>
          {(id) => <Choice<string> id={id} value={selected.page === 'page' ? 'page' : 'thermal'} options={[{ value: 'thermal', label: t('corvanto.documents_tab.paper_roll') }, { value: 'page', label: t('corvanto.documents_tab.paper_page') }]}
            onChange={(page) => editTemplate((v) => withChoice(v, 'page', page, 'thermal'))} />}
        </FieldRow>
        <LogoRow url={templateLogo} shown={logos.get(templateLogo)} onChange={(url) => editTemplate((v) => withLogo(v, url))} />
        <FieldRow label={t('corvanto.documents_tab.header_lines')}>
          {(id) => <textarea id={id} rows={3} defaultValue={(selected.headerLines ?? []).join('\n')} key={`h-${template}-${resets}`} onChange={(e) => editTemplate((v) => withLines(v, 'headerLines', e.target.value))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.footer_lines')}>
          {(id) => <textarea id={id} rows={3} defaultValue={(selected.footerLines ?? []).join('\n')} key={`f-${template}-${resets}`} onChange={(e) => {
            const text = e.target.value;
            draft.set({ template, text });
            startTransition(() => editTemplate((v) => withLines(v, 'footerLines', text)));
          }} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.language')}>
          {(id) => <Choice id={id} value={language} options={LANGUAGES} onChange={(locale) => editTemplate((v) => ({ ...v, locale }))} />}
        </FieldRow>
        {warningLines(languageWarnings)}
        <FieldRow label={t('corvanto.documents_tab.date_format')}>
          {(id) => <Choice<DateFormat> id={id} value={selected.dateFormat ?? 'YYYY-MM-DD'} options={DATE_FORMATS.map((f) => ({ value: f, label: DATE_SAMPLES[f]! }))}
            onChange={(f) => editTemplate((v) => ({ ...v, dateFormat: f }))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.time_format')}>
          {(id) => <Choice<'24h' | '12h'> id={id} value={selected.timeFormat === '12h' ? '12h' : '24h'} options={[{ value: '24h', label: '19:42' }, { value: '12h', label: '7:42 PM' }]}
            onChange={(f) => editTemplate((v) => withChoice(v, 'timeFormat', f, '24h'))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.amounts')}>
          {(id) => <Choice<string> id={id} value={selected.currencyStyle ?? 'none'} options={(['none', 'code', 'symbol'] as const).map((s) => ({ value: s, label: t(`corvanto.documents_tab.amounts_${s}`) }))}
            onChange={(s) => editTemplate((v) => ({ ...v, currencyStyle: s }))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.pickup_number')}>
          {(id) => <Choice<string> id={id} value={selected.pickupNumber === 'never' ? 'never' : 'auto'} options={[{ value: 'auto', label: t('corvanto.documents_tab.auto') }, { value: 'never', label: t('corvanto.documents_tab.never') }]}
            onChange={(s) => editTemplate((v) => ({ ...v, pickupNumber: s }))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.legal_entity_line')}>
          {(id) => <Choice<string> id={id} value={selected.legalEntityLine === 'never' ? 'never' : 'auto'} options={[{ value: 'auto', label: t('corvanto.documents_tab.auto') }, { value: 'never', label: t('corvanto.documents_tab.never') }]}
            onChange={(s) => editTemplate((v) => ({ ...v, legalEntityLine: s }))} />}
        </FieldRow>

        {selected.page === 'page' ? (
          <fieldset className="settings-block" data-settings-field="">
            <legend className="settings-row__label">{t('corvanto.documents_tab.page_layout')}</legend>
            <FieldRow label={t('corvanto.documents_tab.page_header')}>
              {(id) => <Choice<string> id={id} value={pageLayout.header ?? 'centered'} options={(['centered', 'letterhead'] as const).map((v) => ({ value: v, label: t(`corvanto.documents_tab.page_header_${v}`) }))}
                onChange={(v) => editTemplate((x) => withLayout(x, 'header', v, 'centered'))} />}
            </FieldRow>
            <FieldRow label={t('corvanto.documents_tab.page_accent')}>
              {(id) => <Choice<string> id={id} value={pageLayout.accent ?? 'none'} options={ACCENTS.map((v) => ({ value: v, label: t(`corvanto.documents_tab.accent_${v}`) }))}
                onChange={(v) => editTemplate((x) => withLayout(x, 'accent', v, 'none'))} />}
            </FieldRow>
            <FieldRow label={t('corvanto.documents_tab.page_density')}>
              {(id) => <Choice<string> id={id} value={pageLayout.density ?? 'comfortable'} options={(['comfortable', 'compact'] as const).map((v) => ({ value: v, label: t(`corvanto.documents_tab.density_${v}`) }))}
                onChange={(v) => editTemplate((x) => withLayout(x, 'density', v, 'comfortable'))} />}
            </FieldRow>
            {PAGE_BLOCKS.map(([key, fallback]) => (
              <SwitchRow key={key} label={t(`corvanto.documents_tab.block_${key}`)} checked={pageLayout[key] ?? fallback}
                onChange={(on) => editTemplate((x) => withLayout(x, key, on, fallback))} />
            ))}
            {loaded.accounts.length > 0 ? (
              <fieldset className="settings-row" data-settings-field="">
                <legend className="settings-row__label">{t('corvanto.documents_tab.page_accounts')}</legend>
                {loaded.accounts.map((a) => (
                  <label key={a.id} className="settings-switch">
                    <input type="checkbox" checked={pageLayout.paymentAccountIds?.includes(a.id) ?? true}
                      onChange={(e) => editTemplate((x) => tickAccount(x, loaded.accounts.map((c) => c.id), a.id, e.target.checked))} />
                    <span>{a.label}</span>
                  </label>
                ))}
              </fieldset>
            ) : null}
            <FieldRow label={t('corvanto.documents_tab.page_due_days')}>
              {(id) => <input id={id} type="text" inputMode="numeric" defaultValue={String(pageLayout.dueDays ?? '')} key={`d-${template}-${resets}`}
                onChange={(e) => editTemplate((x) => withLayout(x, 'dueDays', dueDaysOf(e.target.value), undefined))} />}
            </FieldRow>
            <FieldRow label={t('corvanto.documents_tab.page_notes')}>
              {(id) => <textarea id={id} rows={3} defaultValue={pageLayout.notes ?? ''} key={`n-${template}-${resets}`} onChange={(e) => editTemplate((x) => withLayout(x, 'notes', e.target.value, ''))} />}
            </FieldRow>
          </fieldset>
        ) : null}

        {form.profiles.length > 0 ? (
          <>
            <h2 className="settings-row__label">{t('corvanto.documents_tab.rules')}</h2>
            {form.assign.map((rule, index) => (
              <div key={index} className="settings-rule" role="group" aria-label={t('corvanto.documents_tab.rule_n', { n: index + 1 })}>
                {(['platformVenueId', 'platform', 'brand', 'channel'] as const).map((key) => (
                  <select key={key} aria-label={t(`corvanto.documents_tab.rule_${key === 'platformVenueId' ? 'listing' : key}`)} className="settings-select" value={rule.match[key] ?? ''} onChange={(e) => editRule(index, (r) => matchChoice(r, key, e.target.value))}>
                    {ruleOptions[key].map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
                    {rule.match[key] && !ruleOptions[key].some((o) => o.value === rule.match[key]) ? <option value={rule.match[key]}>{rule.match[key]}</option> : null}
                  </select>
                ))}
                <select aria-label={t('corvanto.documents_tab.rule_profile')} className="settings-select" value={rule.profileId} onChange={(e) => editRule(index, (r) => ({ ...r, profileId: e.target.value }))}>
                  {form.profiles.map((p) => <option key={p.id} value={p.id}>{p.name.trim() || t('corvanto.documents_tab.unnamed')}</option>)}
                </select>
                <button type="button" className="button-outline" onClick={() => edit((form) => ({ ...form, assign: form.assign.filter((_, i) => i !== index) }))}>{t('corvanto.documents_tab.remove_rule')}</button>
              </div>
            ))}
            <div className="settings-actions">
              <button type="button" className="button-outline" onClick={() => edit((form) => ({ ...form, assign: [...form.assign, { match: {}, profileId: form.profiles[0]!.id }] }))}>{t('corvanto.documents_tab.add_rule')}</button>
            </div>
          </>
        ) : null}
      </div>
      )} />
      <div className="settings-block">
        <div role="tablist" className="settings-subtabs" aria-label={t('corvanto.documents_tab.preview')}>
          {(['receipt', 'bill'] as const).map((v) => (
            <button key={v} type="button" role="tab" aria-selected={variant === v} onClick={() => setVariant(v)}>{t(`corvanto.documents_tab.preview_${v}`)}</button>
          ))}
        </div>
        <LivePreview memoKey={`${fieldsKey}|${variant}`} loaded={loaded} templateId={template} selected={selected} draft={draft}
          label={t('corvanto.documents_tab.preview')} pageLabel={t('corvanto.documents_tab.preview_page')} compose={composePreview}
          logo={shownLogo} logoLabel={t('corvanto.documents_tab.logo_picture')} />
        {!onPage ? (
          <>
            <p className="settings-row__hint">{receiptPrinter
              ? t('corvanto.documents_tab.preview_uses', { name: receiptPrinter.name, setup: `${paper} / ${charset}` })
              : t('corvanto.documents_tab.preview_no_printer')}</p>
          </>
        ) : (
          <>
            <p className="settings-row__hint">{officePrinter
              ? t('corvanto.documents_tab.preview_uses', { name: officePrinter.name, setup: SHEETS[sheet].media })
              : t('corvanto.documents_tab.preview_no_office_printer', { sheet: SHEETS[sheet].media })}</p>
          </>
        )}
      </div>
    </div>
  );

  const copies = (part: 'kitchen' | 'bagSlip') => (
    <FieldRow label={t('corvanto.documents_tab.copies')}>
      {(id) => <Choice<number> id={id} value={form[part].copies ?? 1} options={[1, 2, 3].map((n) => ({ value: n, label: String(n) }))}
        onChange={(n) => editPart(part, (v) => ({ ...v, copies: n }))} />}
    </FieldRow>
  );
  const partLanguage = (part: 'kitchen' | 'bagSlip' | 'reports') => (
    <FieldRow label={t('corvanto.documents_tab.language')}>
      {(id) => <Choice<string> id={id} value={form[part].locale ?? ''} options={[{ value: '', label: t('corvanto.documents_tab.ui_language') }, ...LANGUAGES]}
        onChange={(locale) => editPart(part, (v) => ({ ...v, locale: locale === '' ? undefined : locale }))} />}
    </FieldRow>
  );
  // The kitchen ticket and the bag slip as their printers lay them out.
  const kitchenPrinter = loaded.printers.find((p) => p.transport !== 'document' && (p.roles ?? []).includes('kitchen')) ?? null;
  const rollPreview = (text: string, printer: PrinterRecord | null, none: string, logo?: string) => (
    <div className="settings-block">
      {logo ? <img className="documents-preview__logo" src={logo} alt={t('corvanto.documents_tab.logo_picture')} /> : null}
      <pre className="documents-preview" role="img" aria-label={t('corvanto.documents_tab.preview')}>{text}</pre>
      <p className="settings-row__hint">{printer
        ? t('corvanto.documents_tab.preview_uses', { name: printer.name, setup: `${printer.paperWidth ?? '80mm'} / ${printer.encoding ?? 'ascii'}` }) : t(none)}</p>
    </div>
  );
  const sampleAt = '2026-08-04T19:42:00Z';
  const kitchenPreview = () => {
    const order = sampleOrder(sampleAt, moneySettings().digits, false);
    const locale = form.kitchen.locale ?? '';
    return opsText(kitchenTicketOps({
      stationName: t('corvanto.first_run.kitchen_default_station'), order, lineIds: order.items.map((i) => i.id), course: null, courseName: null, holds: new Map(), firedAt: sampleAt,
      paperWidth: kitchenPrinter?.paperWidth ?? '80mm', encoding: kitchenPrinter?.encoding ?? 'ascii', ...(locale ? { language: locale } : {}),
      seconds: form.kitchen.timeSeconds === true, buzzer: form.kitchen.buzzer === true, zone: 'UTC', ...stampFormats(form.kitchen),
    }), kitchenPrinter?.paperWidth ?? '80mm');
  };
  const bagPreview = () => {
    const money = moneySettings();
    const order = { ...sampleOrder(sampleAt, money.digits, false), orderType: 'take_away' };
    const locale = form.bagSlip.locale ?? '';
    return opsText(bagSlipOps({
      order, at: sampleAt, paperWidth: paper, encoding: charset, ...(locale ? { language: locale } : {}), zone: 'UTC',
      venueLines: [
        form.bagSlip.venueNameLine === true ? loaded.venueName : '', form.bagSlip.addressLine === true ? loaded.venueAddress : '', form.bagSlip.phoneLine === true ? loaded.venuePhone : '',
      ].filter((l) => l !== ''), ...stampFormats(form.bagSlip), footerLines: form.bagSlip.footerLines ?? [], platformLine: form.bagSlip.platformLine === true,
      prices: form.bagSlip.prices === true, formatAmount: amountFormatter({}, money.currency, money.digits, money.mark, money.symbolPosition, charset),
    }), paper);
  };
  // The X or Z of a made-up session, laid out by the register's own builder for the report printer.
  const reportPrinter = loaded.printers.find((p) => p.transport !== 'document' && (p.roles ?? []).includes('report')) ?? receiptPrinter;
  const reportLocale = form.reports.locale ?? '';
  const reportPreview = () => {
    const reportPaper = reportPrinter?.paperWidth ?? '80mm';
    const reportCharset = reportPrinter?.encoding ?? 'ascii';
    const words = fixedT(reportLocale || i18next.language);
    const { session, z } = sampleReportSession(moneySettings().digits);
    return registerReportText({
      kind: reportKind, session, ...(reportKind === 'Z' ? { z } : {}), venueName: loaded.venueName, settings: reportSettingsOf(form.reports),
      printedAt: '2026-08-04T22:05:00Z', nameOf: (id) => id, word: (key) => String(words(`report.register.${key}`)),
      date: formatBusinessDate, dateTime: (instant) => formatDateTime(instant, 'UTC'), digits: moneySettings().digits, paperWidth: reportPaper, charset: reportCharset,
    });
  };
  // The date (or none) and the clock a ticket or slip stamps its time with; none and "24h" are stored absent.
  const stampFields = (part: 'kitchen' | 'bagSlip') => (
    <>
      <FieldRow label={t('corvanto.documents_tab.date_format')}>
        {(id) => <Choice<DateFormat | ''> id={id} value={form[part].dateFormat ?? ''} options={[{ value: '', label: t('corvanto.documents_tab.no_date') }, ...DATE_FORMATS.map((f) => ({ value: f, label: DATE_SAMPLES[f]! }))]}
          onChange={(f) => editPart(part, (v) => ({ ...v, dateFormat: f === '' ? undefined : f }))} />}
      </FieldRow>
      <FieldRow label={t('corvanto.documents_tab.time_format')}>
        {(id) => <Choice<'24h' | '12h'> id={id} value={form[part].timeFormat === '12h' ? '12h' : '24h'} options={[{ value: '24h', label: '19:42' }, { value: '12h', label: '7:42 PM' }]}
          onChange={(f) => editPart(part, (v) => ({ ...v, timeFormat: f === '24h' ? undefined : f }))} />}
      </FieldRow>
    </>
  );
  // Only the shown sub-tab is laid out: each keystroke recomposes one preview, not four.
  const panes: Record<Sub, () => ReactNode> = {
    receipt: receiptPane,
    kitchen: () => (
      <div className="settings-block">
        {partLanguage('kitchen')}
        {copies('kitchen')}
        <SwitchRow label={t('corvanto.documents_tab.buzzer')} checked={form.kitchen.buzzer === true} onChange={(on) => editPart('kitchen', (v) => withSwitch(v, 'buzzer', on))} />
        {stampFields('kitchen')}
        <SwitchRow label={t('corvanto.documents_tab.seconds')} checked={form.kitchen.timeSeconds === true} onChange={(on) => editPart('kitchen', (v) => withSwitch(v, 'timeSeconds', on))} />
        {rollPreview(kitchenPreview(), kitchenPrinter, 'corvanto.documents_tab.preview_no_kitchen_printer')}
      </div>
    ),
    bagSlip: () => (
      <div className="settings-block">
        <SwitchRow label={t('corvanto.documents_tab.bag_enabled')} checked={form.bagSlip.enabled === true} onChange={(on) => editPart('bagSlip', (v) => withSwitch(v, 'enabled', on))} />
        {partLanguage('bagSlip')}
        {copies('bagSlip')}
        {(['venueNameLine', 'addressLine', 'phoneLine'] as const).map((key) => (
          <SwitchRow key={key} label={t(`corvanto.documents_tab.bag_${key}`)} checked={form.bagSlip[key] === true} onChange={(on) => editPart('bagSlip', (v) => withSwitch(v, key, on))} />
        ))}
        {stampFields('bagSlip')}
        <SwitchRow label={t('corvanto.documents_tab.bag_prices')} checked={form.bagSlip.prices === true} onChange={(on) => editPart('bagSlip', (v) => withSwitch(v, 'prices', on))} />
        <SwitchRow label={t('corvanto.documents_tab.bag_platform')} checked={form.bagSlip.platformLine === true} onChange={(on) => editPart('bagSlip', (v) => withSwitch(v, 'platformLine', on))} />
        <LogoRow url={slipLogo} shown={logos.get(slipLogo)} onChange={(url) => editPart('bagSlip', (v) => withLogo(v, url))} />
        <FieldRow label={t('corvanto.documents_tab.footer_lines')}>
          {(id) => <textarea id={id} rows={3} defaultValue={(form.bagSlip.footerLines ?? []).join('\n')} onChange={(e) => editPart('bagSlip', (v) => withLines(v, 'footerLines', e.target.value))} />}
        </FieldRow>
        {rollPreview(bagPreview(), receiptPrinter, 'corvanto.documents_tab.preview_no_printer', logos.get(slipLogo))}
      </div>
    ),
    reports: () => (
      <div className="settings-block">
        {partLanguage('reports')}
        <FieldRow label={t('corvanto.documents_tab.report_legal_line')}>
          {(id) => <input id={id} type="text" value={form.reports.legalEntityLine ?? ''} onChange={(e) => editPart('reports', (v) => withChoice(v, 'legalEntityLine', e.target.value))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.signature_lines')}>
          {(id) => <textarea id={id} rows={3} defaultValue={(form.reports.signatureLabels ?? []).join('\n')} onChange={(e) => editPart('reports', (v) => withLines(v, 'signatureLabels', e.target.value, true))} />}
        </FieldRow>
        <FieldRow label={t('corvanto.documents_tab.note_lines')}>
          {(id) => <Choice<number> id={id} value={form.reports.noteLines ?? 0} options={[0, 1, 2, 3].map((n) => ({ value: n, label: n === 0 ? t('corvanto.documents_tab.none') : String(n) }))}
            onChange={(n) => editPart('reports', (v) => withChoice(v, 'noteLines', n, 0))} />}
        </FieldRow>
        {warningLines(warningsFor(reportLocale || i18next.language, ['report', 'receipt'], 'report.register.x_title'))}
        <div role="tablist" className="settings-subtabs" aria-label={t('corvanto.documents_tab.preview')}>
          {(['X', 'Z'] as const).map((k) => (
            <button key={k} type="button" role="tab" aria-selected={reportKind === k} onClick={() => setReportKind(k)}>{t(`corvanto.documents_tab.preview_${k.toLowerCase()}`)}</button>
          ))}
        </div>
        {rollPreview(reportPreview(), reportPrinter, 'corvanto.documents_tab.preview_no_report_printer')}
      </div>
    ),
  };
  return (
    <div className="documents-tab">
      <div role="tablist" className="settings-subtabs">
        {SUBS.map((s) => (
          <button key={s} type="button" role="tab" aria-selected={sub === s} onClick={() => setSub(s)}>{t(`corvanto.documents_tab.tab_${s}`)}</button>
        ))}
      </div>
      {panes[sub]()}
    </div>
  );
}

/** The form with a template's footer as typed, made as the box's own edit makes it; the form itself when it holds it already. */
function withFooter(form: DocumentsForm, template: string, text: string): DocumentsForm {
  const current = template === 'default' ? form.receipt : form.profiles.find((p) => p.id === template);
  if (!current || JSON.stringify(current.footerLines ?? []) === JSON.stringify(linesOf(text))) return form;
  if (template === 'default') return { ...form, receipt: withLines(form.receipt, 'footerLines', text) };
  return { ...form, profiles: form.profiles.map((p) => (p.id === template ? withLines(p, 'footerLines', text) : p)) };
}

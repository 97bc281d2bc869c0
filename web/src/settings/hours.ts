// The hours tab's week rules live with the platform's, where the first-run wizard reads them too.
export * from '../platform/opening-hours';

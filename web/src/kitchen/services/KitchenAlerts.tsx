// The till's kitchen services, each stopping alone behind its own band.
import { ServiceBoundary } from '../../crash';
import '../kitchen.css';
import { Toasts } from '../../ui/Toasts';
import { KitchenCalls } from './KitchenCalls';
import { ReadyAlerts } from './ReadyAlerts';

export function KitchenAlerts() {
  return (
    <>
      <ServiceBoundary service="ready" placement="floating">
        <ReadyAlerts />
      </ServiceBoundary>
      <ServiceBoundary service="calls" placement="floating">
        <KitchenCalls />
      </ServiceBoundary>
      <Toasts />
    </>
  );
}

// The menu the kiosk's tests share: a burger whose size is required and whose cheese and onion
// come on it, each burger needing one box; water; and a hidden dessert section.
import { readCatalogDocument } from '../order/catalog/catalog';
import type { KioskMenu } from './menu';

export const MENU_DOC = {
  brands: [
    {
      brand: 'main',
      sections: [
        {
          id: 'food',
          title: { en: 'Food', de: 'Essen' },
          items: [
            {
              id: 'burger', name: { en: 'Burger' }, priceMinor: 800, packagingItems: [{ itemId: 'box', qty: 1 }],
              modifications: [
                { slug: 'size', label: 'Size', type: 'choose-one', required: true, options: [{ slug: 'regular', label: 'Regular' }, { slug: 'large', label: 'Large', priceDeltaMinor: 400 }] },
                { slug: 'extras', label: 'Extras', type: 'choose-any', defaults: ['cheese', 'onion'], options: [{ slug: 'cheese', label: 'Cheese', priceDeltaMinor: 100 }, { slug: 'onion', label: 'Onion' }, { slug: 'bacon', label: 'Bacon', priceDeltaMinor: 150 }] },
              ],
            },
            { id: 'beer', name: 'Beer', priceMinor: 500, minimumAge: 18 },
            { id: 'box', name: 'Box', priceMinor: 50, packagingClass: 'container' },
          ],
          sections: [{ id: 'sides', title: { en: 'Sides' }, items: [{ id: 'fries', name: 'Fries', priceMinor: 300, imageUrl: 'img/fries.jpg' }] }],
        },
        { id: 'drinks', title: 'Drinks', items: [{ id: 'water', name: 'Water', priceMinor: 300 }, { id: 'old', name: 'Old', priceMinor: 1, active: false }] },
        { id: 'sweets', title: 'Sweets', items: [{ id: 'cake', name: 'Cake', priceMinor: 400 }] },
      ],
    },
  ],
};

export const catalog = () => readCatalogDocument(MENU_DOC);

export const menu = (over: Partial<KioskMenu> = {}): KioskMenu => ({
  hidden: { categories: [], items: [] },
  featured: [],
  suggestions: [],
  collections: [],
  collectionsOnly: false,
  ...over,
});

// The maker's colours, the same on every printed document and title.

export const BRAND_BLUE = '#1D3F91';
export const BRAND_GOLD = '#E8A808';
/** Body text. */
export const INK = '#111318';

// The minor digits of a currency nobody has told us about, nor the platform can name. A leaf of
// its own, so the label service's bundle takes it without the page's settings client.
export const digitsWhenUnknown = 2;

/** A scale or volume factor as the whole percentage the controls show. */
export const percentOfScale = (scale: number) => `${Math.round(scale * 100)}%`;

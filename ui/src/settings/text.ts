// A page text: its translation key and the English shown where the resource has no entry.
export type Text = readonly [key: string, english: string];

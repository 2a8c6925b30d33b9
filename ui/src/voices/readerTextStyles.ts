// The two text styles the reader shares: a small upper-case section label and the reading text.
export const SECTION_LABEL_CLASS = "reader-section-label";
export const READING_TEXT_CLASS = "reader-reading-text";

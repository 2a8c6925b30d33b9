// The shell's warnings above the section, one notice per sentence of the shell's own.
import { Notice } from "../settings/Notice";

/** The strings of a list the shell sent; anything else counts as none. */
export function sentencesOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((item): item is string => typeof item === "string") : [];
}

export function NoticeList({ notices, testId }: { notices: string[]; testId: string }) {
  if (notices.length === 0) return null;
  return (
    <div className="shell-notices" data-testid={testId}>
      {notices.map((text) => (
        <Notice key={text} variant="warning">
          <p>{text}</p>
        </Notice>
      ))}
    </div>
  );
}

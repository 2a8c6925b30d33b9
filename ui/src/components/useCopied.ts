// Copying a text with a short-lived "Copied" mark; a refused write goes to the caller.
import { useEffect, useRef, useState } from "react";

export function useCopied(shownMs: number, onFailure: (error: unknown) => void) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async (text: string) => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), shownMs);
    } catch (error) {
      onFailure(error);
    }
  };
  return { copied, copy };
}

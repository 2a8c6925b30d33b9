import { useEffect, useState } from "react";

/** The element with this id once it exists: the mount point of a floating panel. No id, no element. */
export function useElementById(id: string): HTMLElement | null {
  const [element, setElement] = useState<HTMLElement | null>(() => (id ? document.getElementById(id) : null));
  useEffect(() => {
    if (!id || (element?.id === id && element.isConnected)) return;
    const found = document.getElementById(id);
    if (found) return setElement(found);
    const observer = new MutationObserver(() => {
      const appeared = document.getElementById(id);
      if (!appeared) return;
      observer.disconnect();
      setElement(appeared);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [id, element]);
  return element;
}

// A file manager's drop of `uri` (one address or a URI list) on the window, as tests make it.
import { act } from "@testing-library/react";

export function dropOnWindow(uri: string) {
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.assign(event, {
    dataTransfer: {
      types: ["Files", "text/uri-list"],
      getData: (type: string) => (type === "text/uri-list" ? uri : ""),
    },
  });
  act(() => void window.dispatchEvent(event));
}

import { act, cleanup, render, screen } from "@testing-library/react";
import { Suspense, type ComponentType } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reloadableLazy } from "../lib/reloadableLazy";
import { FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { SectionBoundary } from "./SectionBoundary";

// A section whose page fails to load once, as a page chunk the server did not deliver.
function flakyPage() {
  let loads = 0;
  const load = vi.fn(async () => {
    loads += 1;
    if (loads === 1) throw new TypeError("Importing a module script failed.");
    return { default: () => <p>home content</p> };
  });
  return { load, page: reloadableLazy(load) };
}

function Pane({ section, page }: { section: string; page: () => ComponentType }) {
  const Content = section === "history" ? page() : () => <p>other content</p>;
  return (
    <SectionBoundary sectionId={section} fallback={<p role="alert">Home could not load.</p>}>
      <Suspense fallback={<p>loading</p>}>
        <Content />
      </Suspense>
    </SectionBoundary>
  );
}

describe("a section whose page failed to load", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = new FakeCore({ log_page_error: { status: "ok", data: null } });
    installWebkitBridge(core);
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  it("says so, logs why in the program's log, and loads again when the user comes back", async () => {
    const { load, page } = flakyPage();
    const view = render(<Pane section="history" page={page} />);
    expect(await screen.findByRole("alert")).toBeTruthy();
    const logged = core.calls.filter((call) => call.cmd === "log_page_error");
    expect(logged).toHaveLength(1);
    expect(String(logged[0].args.message)).toContain('Section "history" failed to load:');
    expect(String(logged[0].args.message)).toContain("Importing a module script failed.");

    // Shown again while it still fails on screen: no new load until the user comes back.
    view.rerender(<Pane section="history" page={page} />);
    expect(screen.getByRole("alert")).toBeTruthy();
    view.rerender(<Pane section="meetings" page={page} />);
    expect(screen.getByText("other content")).toBeTruthy();
    view.rerender(<Pane section="history" page={page} />);
    expect(await screen.findByText("home content")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(load).toHaveBeenCalledTimes(2);

    // A page that loaded stays loaded.
    view.rerender(<Pane section="meetings" page={page} />);
    view.rerender(<Pane section="history" page={page} />);
    await act(async () => {});
    expect(screen.getByText("home content")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});

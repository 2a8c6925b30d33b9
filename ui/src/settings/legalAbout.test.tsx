import { act, fireEvent, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emitShellEvent } from "../testing/fakeBridge";
import { AboutSection } from "./about/AboutSection";
import type { UpdateChecker, UpdateCheckerState, UpdateInfo } from "./about/updateChecker";
import { UP_TO_DATE_MS } from "./about/UpdateControl";
import { LEGAL_ACK_KEY } from "./legal/acknowledgement";
import { LegalModelTermsSection } from "./legal/LegalModelTermsSection";
import { mountWith, unmountAll } from "./settingsTestKit";

// Stands in for the main window's update store: answers each check with the next result.
class ScriptedChecker implements UpdateChecker {
  private state: UpdateCheckerState = { info: null, checking: false };
  private listeners = new Set<() => void>();
  checks = 0;
  installs: (string | null | undefined)[] = [];
  constructor(private result: UpdateInfo = { available: false }) {}
  getSnapshot = () => this.state;
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  check = async () => {
    this.checks++;
    this.set({ info: this.result, checking: false });
  };
  clear = () => this.set({ ...this.state, info: null });
  install = async (url: string | null | undefined) => void this.installs.push(url);
  private set(state: UpdateCheckerState) {
    this.state = state;
    this.listeners.forEach((l) => l());
  }
}

const ackBox = () =>
  screen.getByRole("checkbox", {
    name: "I understand these model and recording responsibilities.",
  }) as HTMLInputElement;
const reviewChip = (container: HTMLElement) => container.querySelector(".section-header__stat dd")?.textContent;

describe("LegalSection", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("keeps the acknowledgement across a remount", async () => {
    const first = await mountWith({}, <LegalModelTermsSection />);
    expect(reviewChip(first.view.container)).toBe("Needs review");
    fireEvent.click(ackBox());
    expect(reviewChip(first.view.container)).toBe("Acknowledged");
    expect(localStorage.getItem(LEGAL_ACK_KEY)).toBe("true");
    unmountAll();
    const again = await mountWith({}, <LegalModelTermsSection />);
    expect(ackBox().checked).toBe(true);
    expect(reviewChip(again.view.container)).toBe("Acknowledged");
  });

  it("keeps a tick for the page's life when the storage refuses it", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("The quota has been exceeded.");
    });
    await mountWith({}, <LegalModelTermsSection />);
    fireEvent.click(ackBox());
    expect(ackBox().checked).toBe(true);
    unmountAll();
    await mountWith({}, <LegalModelTermsSection />);
    expect(ackBox().checked).toBe(false);
  });

  it("leaves out the notices button in a build without a notices page", async () => {
    await mountWith({}, <LegalModelTermsSection />);
    expect(screen.queryByRole("button", { name: "Third-party notices" })).toBeNull();
    expect(screen.getByRole("button", { name: "Privacy controls" })).toBeTruthy();
  });
});

describe("AboutSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("reads Update Checking Disabled as plain text while checks are off", async () => {
    const checker = new ScriptedChecker();
    await mountWith({ update_checks_enabled: false }, <AboutSection updateChecker={checker} />);
    expect(screen.getByText("Update Checking Disabled").tagName).toBe("SPAN");
    expect(checker.checks).toBe(0);
  });

  it("shows Up to date for 3 s after a tray check, and a second check restarts the 3 s", async () => {
    const checker = new ScriptedChecker();
    await mountWith({ update_checks_enabled: true }, <AboutSection updateChecker={checker} />);
    expect(checker.checks).toBe(1);
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => emitShellEvent("check-for-updates"));
    expect(screen.getByText("Up to date").tagName).toBe("SPAN");
    await act(() => vi.advanceTimersByTimeAsync(UP_TO_DATE_MS - 1000));
    await act(async () => emitShellEvent("check-for-updates"));
    await act(() => vi.advanceTimersByTimeAsync(UP_TO_DATE_MS - 500));
    expect(screen.getByText("Up to date")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
    expect(checker.checks).toBe(3);
  });

  it("installs an available update instead of checking", async () => {
    const checker = new ScriptedChecker({ available: true, downloadUrl: "http://127.0.0.1:9/wim-dax.deb" });
    await mountWith({ update_checks_enabled: true }, <AboutSection updateChecker={checker} />);
    fireEvent.click(screen.getByRole("button", { name: "Update available" }));
    await act(async () => {});
    expect(checker.installs).toEqual(["http://127.0.0.1:9/wim-dax.deb"]);
    expect(checker.checks).toBe(1);
  });

  it.each([
    ["0.9.1", "Version 0.9.1"],
    ["", "unknown"],
  ])("version %j reads %s", async (version, shown) => {
    const { view, i18n } = await mountWith({}, <span />);
    window.__WIM_DAX_SHELL__ = { ...window.__WIM_DAX_SHELL__!, version };
    view.rerender(
      <I18nextProvider i18n={i18n}>
        <AboutSection />
      </I18nextProvider>,
    );
    expect(view.container.querySelector(".about-banner__version")?.textContent).toBe(shown);
  });
});

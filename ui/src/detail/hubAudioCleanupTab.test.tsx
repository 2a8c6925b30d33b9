import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ENHANCE_ENGINE_EVENT, ENHANCE_ENGINE_KEY } from "../enhanceAudio/engineChoice";
import { flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { HubAudioCleanupTab } from "./HubAudioCleanupTab";

describe("HubAudioCleanupTab", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const mount = (table = {}, search = "") =>
    mountWith({}, <HubAudioCleanupTab searchQuery={search} />, {
      denoise_runtime_status: ok({ installed: false }),
      demucs_runtime_status: ok({ runtime_installed: true, model_installed: true }),
      ...table,
    });
  const card = (title: string) =>
    screen.getByText(title, { selector: ".catalog-card__title" }).closest(".catalog-card") as HTMLElement;

  it("a failing demucs_runtime_status offers Set up Demucs", async () => {
    await mount({ demucs_runtime_status: refused("no runtime") });
    await flush();
    expect(within(card("Demucs (vocal isolation)")).getByRole("button", { name: "Set up Demucs" })).toBeTruthy();
  });

  it("a DeepFilterNet set-up makes it the Enhance Audio engine at once and tells the other pages", async () => {
    const seen: string[] = [];
    const listen = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(ENHANCE_ENGINE_EVENT, listen);
    await mount({ prepare_denoise_runtime: ok(null) });
    await flush();
    fireEvent.click(within(card("DeepFilterNet")).getByRole("button", { name: "Set up DeepFilterNet" }));
    await flush();
    await flush();
    window.removeEventListener(ENHANCE_ENGINE_EVENT, listen);
    expect(localStorage.getItem(ENHANCE_ENGINE_KEY)).toBe("deepfilternet");
    expect(seen).toEqual(["deepfilternet"]);
    expect(within(card("DeepFilterNet")).getByText("Active")).toBeTruthy();
  });

  it("searching bundled keeps the two built-in engines", async () => {
    await mount({}, "bundled");
    const titles = [...document.querySelectorAll(".catalog-card__title")].map((e) => e.textContent);
    expect(titles.sort()).toEqual(["RNNoise", "Spectral"]);
  });

  it("a cancelled Demucs set-up shows no error", async () => {
    await mount({
      demucs_runtime_status: ok({ runtime_installed: false, model_installed: false }),
      prepare_demucs_runtime: refused("Setup Cancelled"),
    });
    await flush();
    fireEvent.click(within(card("Demucs (vocal isolation)")).getByRole("button", { name: "Set up Demucs" }));
    await flush();
    await flush();
    expect(screen.queryByText("Setup Cancelled")).toBeNull();
  });
});

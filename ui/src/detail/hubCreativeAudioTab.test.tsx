import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CreativeAudioModelDescriptor } from "../bindings/types";
import { flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { HubCreativeAudioTab } from "./HubCreativeAudioTab";

const model = (extra: Partial<CreativeAudioModelDescriptor>): CreativeAudioModelDescriptor => ({
  id: "m",
  label: "Music Maker",
  provider: "Org",
  provider_id: "org",
  description: "",
  source_kind: "official_source" as never,
  source_url: "https://example.org/m",
  license_label: "MIT",
  runtime_label: "MLX",
  size_hint_label: "1 GB",
  installed: false,
  storage_location: null,
  runnable: false,
  selected: false,
  active: false,
  downloadable: true,
  recommended: false,
  status_label: "",
  availability: "available" as never,
  experimental: false,
  unavailable_reason: null,
  modes: ["music" as never],
  ...extra,
});

describe("HubCreativeAudioTab", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const mount = (models: CreativeAudioModelDescriptor[], table = {}) =>
    mountWith({}, <HubCreativeAudioTab searchQuery="" />, {
      get_creative_audio_model_catalog: ok({ install_root: "/x", models }),
      get_active_creative_audio_downloads: ok([]),
      ...table,
    });

  it("CC-BY-NC-4.0 asks before the first download; an installed one does not ask", async () => {
    const { calls } = await mount([model({ id: "nc", label: "Non Commercial", license_label: "CC-BY-NC-4.0" })], {
      download_creative_audio_model: ok(null),
    });
    fireEvent.click(screen.getByRole("button", { name: "Download Non Commercial" }));
    expect(screen.getByRole("dialog").textContent).toContain("CC-BY-NC-4.0");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Accept and download" }));
    await flush();
    expect(calls("download_creative_audio_model")).toEqual([{ modelId: "nc" }]);
    unmountAll();
    await mount([
      model({ id: "nc", label: "Non Commercial", license_label: "CC-BY-NC-4.0", installed: true, runnable: true }),
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a download failing with Cancelled shows no error", async () => {
    await mount([model({})], { download_creative_audio_model: refused("Download Cancelled by user") });
    fireEvent.click(screen.getByRole("button", { name: "Download Music Maker" }));
    await flush();
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a failing selection keeps the old catalogue with the banner", async () => {
    await mount([model({ installed: true, runnable: true })], {
      set_creative_audio_model_selection: refused("Runtime missing."),
    });
    fireEvent.click(screen.getByText("Music Maker", { selector: ".catalog-card__title" }));
    await flush();
    expect(screen.getByRole("alert").textContent).toContain("Runtime missing.");
    expect(screen.getByText("Music Maker", { selector: ".catalog-card__title" })).toBeTruthy();
  });
});

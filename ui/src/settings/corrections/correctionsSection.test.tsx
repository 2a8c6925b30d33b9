import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flush, mountWith, ok, unmountAll } from "../settingsTestKit";
import { CorrectionsSettingsSection } from "./CorrectionsSettingsSection";

const section = (words: string[]) =>
  mountWith({ custom_words: words }, <CorrectionsSettingsSection />, { update_custom_words: ok() });

const field = () => screen.getByPlaceholderText("Add a name or term") as HTMLInputElement;
const addButton = () => screen.getByRole("button", { name: "Add boost" });

async function type(text: string, submit: "enter" | "button" = "enter") {
  fireEvent.change(field(), { target: { value: text } });
  if (submit === "enter") fireEvent.keyDown(field(), { key: "Enter" });
  else fireEvent.click(addButton());
  await flush();
}

describe("CorrectionsSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("adds a word typed between blanks by Enter while the button stays disabled", async () => {
    const { calls } = await section([]);
    fireEvent.change(field(), { target: { value: " Kubernetes " } });
    expect(addButton()).toHaveProperty("disabled", true);
    fireEvent.keyDown(field(), { key: "Enter" });
    await flush();
    expect(calls("update_custom_words")).toEqual([{ words: ["Kubernetes"] }]);
    expect(field().value).toBe("");
  });

  it.each([
    ["51 characters", "k".repeat(51), null],
    ["52 characters of which two are < and >", `<${"k".repeat(50)}>`, "k".repeat(50)],
    ["only characters that are stripped", "<>&", null],
    ["a blank inside", "two words", null],
    ["quotes stripped", `Mc"Donald's`, "McDonalds"],
  ])("%s", async (_, text, added) => {
    const { calls } = await section(["Acme"]);
    await type(text);
    expect(calls("update_custom_words")).toEqual(added ? [{ words: ["Acme", added] }] : []);
  });

  it("refuses an exact duplicate with a toast and keeps the text, but accepts another case", async () => {
    const { calls } = await section(["Acme"]);
    await type("Acme", "button");
    expect(await screen.findByText('"Acme" is already in your boosts')).toBeTruthy();
    expect(field().value).toBe("Acme");
    await type("acme", "button");
    expect(calls("update_custom_words")).toEqual([{ words: ["Acme", "acme"] }]);
  });

  it("confirms one chip at a time and removes only the confirmed word", async () => {
    const { calls } = await section(["Acme", "Kubernetes"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove Acme boost" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove Kubernetes boost" }));
    expect(screen.getAllByRole("button", { name: "Remove" })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Remove Acme boost" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await flush();
    expect(calls("update_custom_words")).toEqual([{ words: ["Acme"] }]);
  });
});

import { afterEach, describe, expect, it } from "vitest";
import { appDisplayName, monogramInitials, monogramTint } from "./appNames";
import { encouragementState } from "./encouragement";
import { handleTabListKeys } from "./tabListKeys";
import { handleDialogKeys } from "./dialogFocus";

const stats = (overrides: Partial<Parameters<typeof encouragementState>[0] & object> = {}) => ({
  total_sessions: 1,
  total_words: 0,
  today_words: 0,
  streak_days: 0,
  unique_app_count: 0,
  ...overrides,
});

function tabList(labels: string[], disabled: number[] = [], selected = 0) {
  document.body.innerHTML = "";
  const list = document.createElement("div");
  list.setAttribute("role", "tablist");
  const clicks: string[] = [];
  labels.forEach((label, index) => {
    const tab = document.createElement("button");
    tab.setAttribute("role", "tab");
    tab.textContent = label;
    tab.setAttribute("aria-selected", String(index === selected));
    if (disabled.includes(index)) tab.setAttribute("aria-disabled", "true");
    tab.addEventListener("click", () => clicks.push(label));
    list.appendChild(tab);
  });
  document.body.appendChild(list);
  return { list, clicks, tab: (i: number) => list.children[i] as HTMLElement };
}

function keyEvent(key: string, target: Element, shiftKey = false) {
  let prevented = false;
  return {
    key,
    shiftKey,
    currentTarget: target,
    preventDefault: () => {
      prevented = true;
    },
    get prevented() {
      return prevented;
    },
  };
}

describe("PageUtilities", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  describe("application names", () => {
    it.each([
      ["com.apple.iWork.Pages", "Pages"],
      ["com.microsoft.VSCode", "VSCode"],
      ["md.obsidian", "obsidian"],
      ["com.example.my_note-app", "my note app"],
      ["com.tinyspeck.slackMacgap", "slack Macgap"],
      ["  ", ""],
      ["", ""],
    ])("%j is shown as %j", (bundleId, name) => {
      expect(appDisplayName(bundleId)).toBe(name);
    });

    it.each([
      ["Visual Studio Code", "", "VS"],
      ["", "com.apple.Safari", "CA"],
      ["zed", "", "Z"],
      ["  ", "", "?"],
      ["--", "", "?"],
    ])("monogram of %j / %j is %j", (name, bundleId, initials) => {
      expect(monogramInitials(name, bundleId)).toBe(initials);
    });

    it("tints by the unsigned 31-hash of the bundle id", () => {
      expect(monogramTint("")).toBe(1);
      // "a" = 97 → 97 mod 6 = 1 → second tint.
      expect(monogramTint("a")).toBe(2);
      // Long ids overflow 32 bits; the tint must stay in range.
      const tint = monogramTint("com.example.".repeat(40));
      expect(tint).toBeGreaterThanOrEqual(1);
      expect(tint).toBeLessThanOrEqual(6);
    });
  });

  describe("encouragement line", () => {
    it.each([
      ["no statistics", null, "ready"],
      ["no sessions yet", stats({ total_sessions: 0, today_words: 900 }), "ready"],
      ["600 words today beat a 5-day streak", stats({ today_words: 600, streak_days: 5 }), "bigVoiceDay"],
      ["streak of 3", stats({ streak_days: 3, unique_app_count: 9 }), "streakStrong"],
      ["three apps", stats({ unique_app_count: 3, total_words: 9000 }), "acrossApps"],
      ["5,000 words", stats({ total_words: 5000, total_sessions: 40 }), "wordsFlowing"],
      ["ten sessions", stats({ total_sessions: 10, today_words: 4 }), "inYourFlow"],
      ["a few words today", stats({ today_words: 1 }), "niceMomentum"],
      ["nothing today", stats({ total_sessions: 2 }), "welcomeBack"],
    ])("%s → %s", (_, input, state) => {
      expect(encouragementState(input)).toBe(state);
    });
  });

  describe("tab-list keys", () => {
    it.each([
      ["ArrowRight on the last tab wraps to the first", "ArrowRight", 2, "ltr", 0],
      ["ArrowLeft on the first tab wraps to the last", "ArrowLeft", 0, "ltr", 2],
      ["right-to-left ArrowRight moves back", "ArrowRight", 1, "rtl", 0],
      ["right-to-left ArrowLeft moves on", "ArrowLeft", 1, "rtl", 2],
      ["ArrowDown moves on whatever the direction", "ArrowDown", 1, "rtl", 2],
      ["Home goes to the first", "Home", 2, "ltr", 0],
      ["End goes to the last", "End", 0, "ltr", 2],
    ] as const)("%s", (_, key, from, direction, to) => {
      const { list, clicks, tab } = tabList(["One", "Two", "Three"]);
      tab(from).focus();
      const event = keyEvent(key, list);
      expect(handleTabListKeys(event, true, direction)).toBe(true);
      expect(event.prevented).toBe(true);
      expect(document.activeElement).toBe(tab(to));
      expect(clicks).toEqual([tab(to).textContent]);
    });

    it("skips disabled tabs and starts from the selected tab when none has focus", () => {
      const { list, tab } = tabList(["One", "Two", "Three"], [1], 0);
      handleTabListKeys(keyEvent("ArrowRight", list));
      expect(document.activeElement).toBe(tab(2));
    });

    it("moves focus without clicking when activation is off, and ignores other keys", () => {
      const { list, clicks, tab } = tabList(["One", "Two"]);
      tab(0).focus();
      expect(handleTabListKeys(keyEvent("ArrowRight", list), false)).toBe(true);
      expect(document.activeElement).toBe(tab(1));
      const other = keyEvent("a", list);
      expect(handleTabListKeys(other)).toBe(false);
      expect(other.prevented).toBe(false);
      expect(clicks).toEqual([]);
    });
  });

  describe("dialog keys", () => {
    function dialog() {
      document.body.innerHTML =
        '<div id="d"><button id="a">A</button><button disabled>off</button><input id="b"/><button id="c" aria-hidden="true">hidden</button></div>';
      return document.getElementById("d")!;
    }

    it("wraps Tab from the last element and Shift+Tab from the first", () => {
      const container = dialog();
      document.getElementById("b")!.focus();
      const tab = keyEvent("Tab", container);
      handleDialogKeys(tab, container, () => {});
      expect(tab.prevented).toBe(true);
      expect(document.activeElement?.id).toBe("a");
      handleDialogKeys(keyEvent("Tab", container, true), container, () => {});
      expect(document.activeElement?.id).toBe("b");
    });

    it("lets Tab pass inside the dialog", () => {
      const container = dialog();
      document.getElementById("a")!.focus();
      const tab = keyEvent("Tab", container);
      handleDialogKeys(tab, container, () => {});
      expect(tab.prevented).toBe(false);
    });

    it("closes on Escape unless closing is disabled", () => {
      const container = dialog();
      let closed = 0;
      handleDialogKeys(keyEvent("Escape", container), container, () => closed++);
      handleDialogKeys(keyEvent("Escape", container), container, () => closed++, true);
      expect(closed).toBe(1);
    });
  });
});

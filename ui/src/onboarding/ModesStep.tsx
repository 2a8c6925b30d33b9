// The modes step: dictation modes for the kinds of apps found on this computer, created as
// write rules in one go.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { InstalledApp, WriteRule } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { dataOf } from "../lib/commandResult";
import { settingsStore } from "../stores/useSettings";
import { cachedInstalledApps, refreshInstalledApps, subscribeInstalledApps } from "../utils/installedApps";
import { MODE_BLUEPRINTS, offeredModes, rulesFor, type ModeBlueprint } from "./modeBlueprints";

async function createModes(rules: WriteRule[]) {
  for (const rule of rules) await dataOf(commands.upsertWriteRule(rule));
  await dataOf(commands.changeWriteRulesEnabledSetting(true));
  await dataOf(commands.changeAppAwareToneEnabledSetting(true));
  await settingsStore().refreshSettings();
}

function useModeSources() {
  const [apps, setApps] = useState<InstalledApp[]>(() => cachedInstalledApps() ?? []);
  const [rules, setRules] = useState<WriteRule[]>([]);
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let active = true;
    const stop = subscribeInstalledApps((fresh) => active && setApps(fresh));
    Promise.all([dataOf(commands.listWriteRules()), refreshInstalledApps()])
      .then(([existing]) => active && setRules(existing))
      .catch((error) => console.error("Failed to prepare onboarding dictation modes:", error))
      .finally(() => active && setLoading(false));
    return () => {
      active = false;
      stop();
    };
  }, []);
  const rescan = () => {
    setLoading(true);
    void refreshInstalledApps().finally(() => setLoading(false));
  };
  return { apps, rules, loading, rescan };
}

function useSelection(offered: ModeBlueprint["id"][]) {
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const seeded = useRef(false);
  const key = offered.join(",");
  useEffect(() => {
    if (!seeded.current) {
      if (offered.length === 0) return;
      seeded.current = true;
      return setSelected(new Set(offered));
    }
    setSelected((was) => new Set([...was].filter((id) => offered.includes(id as ModeBlueprint["id"]))));
    // The offered ids change only with `key`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const toggle = (id: string) =>
    setSelected((was) => {
      const next = new Set(was);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return [selected, toggle] as const;
}

export function ModesStep({ onContinue, onBack }: { onContinue: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`onboarding.modes.${key}`, { defaultValue: fallback, ...values });
  const { apps, rules, loading, rescan } = useModeSources();
  const offered = useMemo(() => offeredModes(apps, rules), [apps, rules]);
  const [selected, toggle] = useSelection(offered.map((mode) => mode.blueprint.id));
  const [saving, setSaving] = useState(false);

  const create = async () => {
    const chosen = offered.filter((mode) => selected.has(mode.blueprint.id));
    if (chosen.length === 0) return onContinue();
    setSaving(true);
    try {
      await createModes(rulesFor(chosen));
      onContinue();
    } catch (error) {
      console.error("Failed to create onboarding dictation modes:", error);
      toast.error(text("errors.saveFailed", "Could not create Dictation Modes. Try again or skip for now."));
      setSaving(false);
    }
  };

  const preview =
    offered.length > 0 ? offered : MODE_BLUEPRINTS.slice(0, 3).map((blueprint) => ({ blueprint, apps: [] }));
  return (
    <div className="onboarding-step">
      <h1 className="onboarding-heading">{text("title", "Dictation modes for your apps")}</h1>
      <p>{text("description", "Each mode tunes tone and pasting for one kind of app. Pick the ones you want.")}</p>
      <p className="onboarding-note" role="status">
        {loading
          ? text("scanning", "Scanning installed apps...")
          : offered.length === 0
            ? text(
                "detectedNone",
                "None of the apps found on this computer fits a dictation mode yet. Continue, and add modes later in Dictation Modes.",
              )
            : text("detected", "{{count}} mode fits the apps on this computer.", { count: offered.length })}
      </p>
      <div className="onboarding-modes">
        {offered.map(({ blueprint }) => (
          <button
            key={blueprint.id}
            type="button"
            className="onboarding-mode"
            aria-pressed={selected.has(blueprint.id)}
            onClick={() => toggle(blueprint.id)}
          >
            <strong>{blueprint.title}</strong>
            <span>{blueprint.description}</span>
          </button>
        ))}
      </div>
      <ul className="onboarding-card onboarding-mode-preview" aria-label={text("previewLabel", "Modes preview")}>
        {preview.map(({ blueprint, apps: matched }) => (
          <li key={blueprint.id}>
            <strong>{blueprint.title}</strong> ·{" "}
            {matched.length > 0
              ? matched
                  .slice(0, 2)
                  .map((app) => app.name)
                  .join(", ")
              : blueprint.toneLabel}
          </li>
        ))}
      </ul>
      <div className="onboarding-buttons">
        <ActionButton variant="outline" onClick={onBack} disabled={saving}>
          {t("onboarding.back", { defaultValue: "Back" })}
        </ActionButton>
        <ActionButton variant="outline" onClick={rescan} disabled={loading || saving}>
          {text("refresh", "Scan again")}
        </ActionButton>
        <ActionButton variant="outline" onClick={onContinue} disabled={saving}>
          {text("skipCta", "Skip for now")}
        </ActionButton>
        <ActionButton onClick={() => void create()} disabled={saving}>
          {selected.size > 0 ? text("createCta", "Create selected modes") : text("continueCta", "Continue")}
        </ActionButton>
      </div>
    </div>
  );
}

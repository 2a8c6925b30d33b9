import { useTranslation } from "react-i18next";
import { Send } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { useSetting } from "../../stores/useSettings";
import { platform } from "../platform";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { AutoSubmitRow, ClipboardHandlingRow, TypingToolRow } from "./DeliveryRows";
import { PasteMethodRow } from "./PasteMethodRow";
import { ReadinessPanel } from "./ReadinessPanel";

const TYPED = new Set(["direct", "external_script"]);
const PASTED = new Set(["ctrl_v", "ctrl_shift_v", "shift_insert"]);

const METHOD_TILES = [
  ["methodPaste", "Clipboard paste", "methodPasteDetail", "Fastest. Replaces your clipboard temporarily."],
  ["methodType", "Simulated typing", "methodTypeDetail", "Works in apps that block paste — slower but reliable."],
  ["methodNone", "Copy only", "methodNoneDetail", "Just puts the text on your clipboard."],
] as const;

function OutputHeader() {
  const { t } = useTranslation();
  const method = useSetting("paste_method") ?? "ctrl_v";
  const active = TYPED.has(method)
    ? t("appSections.output.methodType", { defaultValue: "Simulated typing" })
    : PASTED.has(method)
      ? t("appSections.output.methodPaste", { defaultValue: "Clipboard paste" })
      : t("appSections.output.methodNone", { defaultValue: "Copy only" });
  return (
    <SectionHeader
      icon={<Send size={14} aria-hidden="true" />}
      tone="info"
      eyebrow={t("appSections.hero.outputPaste.eyebrow", { defaultValue: "Delivery" })}
      title={t("appSections.hero.outputPaste.title", { defaultValue: "Output & Paste" })}
      description={t("appSections.hero.outputPaste.description", {
        defaultValue:
          "Control how assistive dictation lands in the focused app — insertion, simulated typing, or clipboard.",
      })}
      stats={[{ label: t("appSections.groups.activeLabel", { defaultValue: "Active" }), value: active }]}
      illustration={
        <HeaderIllustration>
          <p>{t("appSections.output.sourceLabel", { defaultValue: "Spoken" })}</p>
          <p>
            <em>
              “{t("appSections.output.sampleSource", { defaultValue: "send that report when you get a minute" })}”
            </em>
          </p>
          <p>{t("appSections.output.targetLabel", { defaultValue: "Inserted" })}</p>
          <p>{t("appSections.output.sampleTarget", { defaultValue: "Send that report when you get a minute." })}</p>
        </HeaderIllustration>
      }
    />
  );
}

export function OutputPasteSettingsSection() {
  const { t } = useTranslation();
  const method = useSetting("paste_method") ?? "ctrl_v";
  return (
    <div className="settings-section">
      <OutputHeader />
      <ReadinessPanel />
      <section
        className="method-tiles"
        aria-label={t("appSections.output.methodTitle", { defaultValue: "Insertion methods" })}
      >
        <h3>{t("appSections.output.methodTitle", { defaultValue: "Insertion methods" })}</h3>
        {METHOD_TILES.map(([title, english, detail, detailEnglish]) => (
          <div key={title} className="method-tile">
            <strong>{t(`appSections.output.${title}`, { defaultValue: english })}</strong>
            <span>{t(`appSections.output.${detail}`, { defaultValue: detailEnglish })}</span>
          </div>
        ))}
      </section>
      <SettingsGroup title={t("appSections.groups.insertionBehavior", { defaultValue: "Insertion behavior" })}>
        <PasteMethodRow />
        {platform() === "linux" && method === "direct" && <TypingToolRow />}
        <ClipboardHandlingRow />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.textShaping", { defaultValue: "Text shaping" })}>
        <AutoSubmitRow />
        <SettingToggle
          settingKey="append_trailing_space"
          descriptionMode="inline"
          label={["settings.debug.appendTrailingSpace.label", "Append Trailing Space"]}
          description={["settings.debug.appendTrailingSpace.description", "Add a space after pasted transcription"]}
        />
      </SettingsGroup>
    </div>
  );
}

// A speech model drawn with the shared catalogue card: the library card of the model hub and the
// picker card of the sections' models dialogs share its subline, badges, chips and footer.
import { useTranslation } from "react-i18next";
import {
  CatalogCard,
  type CardAction,
  type CardBadge,
  type CatalogCardProps,
  type UseAction,
} from "../../modelCards/CatalogCard";
import type { DownloadStateProps } from "../../modelCards/DownloadState";
import { openUrl } from "../../utils/openUrl";
import { languageChips, languageSummary, modelSizeLabel, sourceKindLabel } from "../../voices/voiceModels";
import type { SpeechWorkspace, WorkspaceModel } from "../speechWorkspace";
import { hasStyleControls } from "../voiceControls";
import { GATED_ACCESS, TERMS_GATES } from "./modelAccess";

export const providerLabelOf = (workspace: SpeechWorkspace, id: string) =>
  workspace.allProviders.find((p) => p.id === id)?.label ?? id;

/** The runtime a model runs on: its provider's, else its own. */
export const runtimeLabelOf = (workspace: SpeechWorkspace, model: WorkspaceModel) =>
  workspace.allProviders.find((p) => p.id === model.provider_id)?.runtime?.label ?? model.runtime?.label ?? null;

interface SpeechModelCardProps {
  workspace: SpeechWorkspace;
  model: WorkspaceModel;
  variant: "library" | "picker";
  headerBadges: CardBadge[];
  active: boolean;
  action?: CardAction;
  useAction?: UseAction;
  downloadState?: DownloadStateProps;
  footerExtra?: CatalogCardProps["footerExtra"];
  onSelect?: () => void;
}

/** Why a model cannot be had as it is, said before anyone clicks: the core's reason, or the
 * publisher's gate on a model not yet downloaded. */
export function unavailableNote(
  model: WorkspaceModel,
  t: (key: string, fallback: string, values?: Record<string, unknown>) => string,
): string | null {
  if (model.readiness_status === "unavailable") return model.readiness_issues?.[0] ?? null;
  if (!model.installed && GATED_ACCESS[model.id])
    return t(
      "gatedNote",
      "Its publisher lets only Hugging Face accounts that accepted its terms download {{modelName}}: the download asks for a token with that access.",
      { modelName: model.label },
    );
  return null;
}

export function SpeechModelCard({
  workspace,
  model,
  variant,
  headerBadges,
  active,
  action,
  useAction,
  downloadState,
  footerExtra,
  onSelect,
}: SpeechModelCardProps) {
  const { t } = useTranslation();
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`engineLibrary.${key}`, { defaultValue: fallback, ...values });
  const note = unavailableNote(model, text);
  const caps = model.capabilities ?? {};
  const languages = languageSummary(model);
  const chips = [
    {
      id: "size",
      label: modelSizeLabel(model, (key, fallback) => t(key, { defaultValue: fallback })),
      detail: text("sizeDetail", "Approximate model storage footprint."),
    },
    ...(languages
      ? [{ id: "languages", label: languages, detail: languageChips(model).join(" · ") || undefined }]
      : []),
    ...(caps.supports_voice_cloning
      ? [
          {
            id: "cloning",
            label: text("cloning", "Cloning"),
            detail: text("cloningDetail", "Supports voice cloning or profile-conditioned speech."),
          },
        ]
      : []),
    ...(hasStyleControls(model)
      ? [
          {
            id: "style",
            label: text("style", "Style"),
            detail: text("styleDetail", "Supports expressive style or delivery controls."),
          },
        ]
      : []),
    ...(variant === "library" && caps.supports_instruction_prompt
      ? [
          {
            id: "instructions",
            label: text("instructions", "Instructions"),
            detail: text("instructionsDetail", "Can follow text style instructions for generation."),
          },
        ]
      : []),
    ...(variant === "library" && caps.supports_inline_tags
      ? [
          {
            id: "cues",
            label: text("inlineCues", "Inline cues"),
            detail: text("inlineCuesDetail", "Supports spoken-text cues such as laughs or whispers."),
          },
        ]
      : []),
  ];
  return (
    <CatalogCard
      title={model.label}
      providerId={model.provider_id}
      subline={`${providerLabelOf(workspace, model.provider_id)} · ${sourceKindLabel(model.source_kind)}`}
      description={model.description ?? undefined}
      secondary={
        note && (
          <p className="model-card__unavailable" role="note">
            {note}
          </p>
        )
      }
      headerBadges={headerBadges}
      titleBadges={
        <>
          {model.id in TERMS_GATES && (
            <span
              className="card-badge card-badge--muted"
              title={text(
                "restrictedDetail",
                "Requires acknowledging publisher license restrictions before download or use.",
              )}
            >
              {text("restricted", "Restricted license")}
            </span>
          )}
          {model.installed && !model.runnable && (
            <span
              className="card-badge card-badge--muted"
              title={
                model.readiness_issues?.[0] ??
                text("runtimeDetail", "Downloaded files are present, but this model is not runnable yet.")
              }
            >
              {text("runtimeNeeded", "Runtime needed")}
            </span>
          )}
        </>
      }
      chips={chips.map((c) => ({ ...c, variant: "secondary" as const }))}
      footerMeta={[runtimeLabelOf(workspace, model), model.license_label, model.source_label].filter(
        (v): v is string => !!v,
      )}
      sourceLinks={model.source_url ? [{ label: text("openSource", "Open model source"), url: model.source_url }] : []}
      onOpenLink={(url) => void openUrl(url)}
      action={action}
      useAction={useAction}
      active={active}
      downloadState={downloadState}
      footerExtra={footerExtra}
      onSelect={onSelect}
    />
  );
}

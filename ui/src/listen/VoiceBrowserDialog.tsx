// The voices of every runnable model in one searchable list: preview one, pick one for the draft.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../components/ModalFrame";
import { CapabilityBadges } from "../voices/CapabilityBadges";
import { previewSampleText } from "../voices/previewTexts";
import { defaultPresetDraft, defaultTuning } from "../voices/voicePresets";
import * as presets from "../voices/voiceCommands";
import { findTtsBenchmark } from "../benchmarks/lookups";
import { buildVoiceRows, sortVoiceRows, voiceModelKey } from "../voices/voiceRows";
import type { Voice, VoiceRow } from "../voices/voiceTypes";
import { AvatarPlayButton, StatusLine, usePreviewPill } from "./MyVoicesList";
import { SearchField } from "./SearchField";
import { DRAFT_PREVIEW_ID, type SpeechWorkspace, type WorkspaceModel } from "./speechWorkspace";

export interface PickedVoice {
  providerId: string;
  modelId: string;
  voice: Voice | null;
}

interface Current {
  providerId: string;
  modelId: string;
  voiceId: string | null;
}

// Each model's voices are asked for once while the section is shown, two models at a time.
function useVoicesByModel(models: WorkspaceModel[]) {
  const [byModel, setByModel] = useState<Record<string, Voice[]>>({});
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let current = true;
    const queue = [...models];
    const next = async (): Promise<void> => {
      const model = queue.shift();
      if (!model || !current) return;
      const voices = await presets.voicesForSelection(model.provider_id, model.id).catch(() => [] as Voice[]);
      if (current) setByModel((list) => ({ ...list, [voiceModelKey(model)]: voices as Voice[] }));
      return next();
    };
    void Promise.all([next(), next()]).then(() => current && setLoading(false));
    return () => void (current = false);
  }, [models]);
  return { byModel, loading };
}

type Sort = "best" | "alphabetical" | "score";

const byLabel = (a: VoiceRow, b: VoiceRow) =>
  a.voiceLabel.localeCompare(b.voiceLabel) || a.modelLabel.localeCompare(b.modelLabel) || a.id.localeCompare(b.id);
const scoreRank = (row: VoiceRow) => findTtsBenchmark(row.modelId)?.rank ?? Number.POSITIVE_INFINITY;

/** The browser's order: by label, by the model's test rank (unranked last), or best match. */
export function orderVoiceRows(rows: VoiceRow[], sort: Sort): VoiceRow[] {
  if (sort === "alphabetical") return [...rows].sort(byLabel);
  if (sort === "score") return [...rows].sort((a, b) => scoreRank(a) - scoreRank(b) || byLabel(a, b));
  return sortVoiceRows(rows);
}

export interface VoiceFilters {
  provider: string;
  language: string;
  gender: string;
  accent: string;
}

export const filterVoiceRows = (rows: VoiceRow[], query: string, f: VoiceFilters) =>
  rows.filter(
    (row) =>
      (!query || row.searchText.includes(query)) &&
      (!f.provider || row.providerId === f.provider) &&
      (!f.language || row.language === f.language) &&
      (!f.gender || row.gender === f.gender) &&
      (!f.accent || row.accent === f.accent),
  );

function BrowserRow({
  row,
  selected,
  previewing,
  onPreview,
  onPick,
}: {
  row: VoiceRow;
  selected: boolean;
  previewing: boolean;
  onPreview: () => void;
  onPick: () => void;
}) {
  const { t } = useTranslation();
  const pill = usePreviewPill(previewing);
  return (
    <li className="voice-browser__row" data-row={row.id}>
      <AvatarPlayButton
        gradient={row.avatarGradient}
        previewing={previewing}
        label={
          previewing
            ? t("listen.voiceBrowser.stopVoice", { defaultValue: "Stop {{voice}} preview", voice: row.voiceLabel })
            : t("listen.voiceBrowser.previewVoice", { defaultValue: "Preview {{voice}}", voice: row.voiceLabel })
        }
        onClick={onPreview}
      />
      <button type="button" className="my-voices__body" onClick={onPick}>
        <span className="my-voices__label">{row.voiceLabel}</span>
        <CapabilityBadges capabilities={row.capabilities} />
        {row.gender && (
          <span className="listen-note">
            {row.gender === "female"
              ? t("listen.voiceBrowser.female", { defaultValue: "Female voice" })
              : t("listen.voiceBrowser.male", { defaultValue: "Male voice" })}
          </span>
        )}
        <span className="my-voices__subline">{row.description}</span>
        {selected && (
          <span className="my-voices__badge">
            {t("listen.voiceBrowser.selected", { defaultValue: "Selected voice" })}
          </span>
        )}
        {pill && <span className="my-voices__pill">{pill}</span>}
      </button>
      <span aria-hidden="true">{row.countryFlag}</span>
    </li>
  );
}

interface BrowserProps {
  workspace: SpeechWorkspace;
  models: WorkspaceModel[];
  current: Current;
  search: string;
  onSearch: (query: string) => void;
  onPick: (picked: PickedVoice) => void;
  onClose: () => void;
}

export function VoiceBrowserDialog({ workspace, models, current, search, onSearch, onPick, onClose }: BrowserProps) {
  const { t } = useTranslation();
  const { byModel, loading } = useVoicesByModel(models);
  const [sort, setSort] = useState<Sort>("best");
  const [filters, setFilters] = useState<VoiceFilters>({ provider: "", language: "", gender: "", accent: "" });
  const [previewingRow, setPreviewingRow] = useState<string | null>(null);
  const all = useMemo(() => buildVoiceRows(models, byModel), [models, byModel]);
  const rows = useMemo(() => {
    const ordered = orderVoiceRows(filterVoiceRows(all, search.trim().toLowerCase(), filters), sort);
    const mine = ordered.findIndex(
      (row) =>
        row.providerId === current.providerId && row.modelId === current.modelId && row.voiceId === current.voiceId,
    );
    return mine > 0 ? [ordered[mine], ...ordered.slice(0, mine), ...ordered.slice(mine + 1)] : ordered;
  }, [all, search, filters, sort, current.providerId, current.modelId, current.voiceId]);
  const options = (pick: (row: VoiceRow) => string | null) =>
    [...new Set(all.map(pick).filter((v): v is string => !!v))].sort();
  const providers = options((row) => row.providerId);
  const languages = options((row) => row.language);
  const accents = options((row) => row.accent);
  const filterSelect = (
    key: keyof VoiceFilters,
    first: string,
    values: { value: string; label: string }[],
    describe: string,
  ) => {
    const chosen = values.find((v) => v.value === filters[key])?.label ?? first;
    return (
      <select
        aria-label={t(`listen.voiceBrowser.filter.${key}`, { defaultValue: describe, label: chosen })}
        value={filters[key]}
        onChange={(event) => setFilters((f) => ({ ...f, [key]: event.target.value }))}
      >
        <option value="">{first}</option>
        {values.map((v) => (
          <option key={v.value} value={v.value}>
            {v.label}
          </option>
        ))}
      </select>
    );
  };
  const preview = (row: VoiceRow) => {
    if (previewingRow === row.id && workspace.previewingPresetId === DRAFT_PREVIEW_ID)
      return void workspace.stopPreview();
    setPreviewingRow(row.id);
    const input = {
      ...defaultPresetDraft(),
      provider_id: row.providerId,
      model_id: row.modelId,
      voice_id: row.voiceId,
      voice_label_snapshot: row.voiceLabel,
      locale_snapshot: row.locale,
      tuning: defaultTuning(),
    };
    void workspace.previewPresetDraft(input, previewSampleText(row.locale));
  };
  const pick = (row: VoiceRow) => {
    const voice = row.voiceId
      ? ((byModel[`${row.providerId}::${row.modelId}`] ?? []).find((v) => v.id === row.voiceId) ?? null)
      : null;
    onPick({ providerId: row.providerId, modelId: row.modelId, voice });
  };
  const label = t("listen.voiceDesign.voices", { defaultValue: "Voices" });
  return (
    <ModalFrame
      label={label}
      className="listen-dialog listen-dialog--wide"
      initialFocus="#voice-browser-search"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <div className="listen-toolbar">
        <SearchField
          id="voice-browser-search"
          label={t("listen.voiceBrowser.search", { defaultValue: "Search voices" })}
          placeholder={t("listen.voiceBrowser.search", { defaultValue: "Search voices" })}
          clearLabel={t("listen.voiceBrowser.clearSearch", { defaultValue: "Clear voice search" })}
          value={search}
          onChange={onSearch}
        />
        {providers.length > 1 &&
          filterSelect(
            "provider",
            t("listen.voiceBrowser.allProviders", { defaultValue: "All providers" }),
            providers.map((id) => ({ value: id, label: workspace.allProviders.find((p) => p.id === id)?.label ?? id })),
            "Filter voices by provider: {{label}}",
          )}
        {languages.length > 1 &&
          filterSelect(
            "language",
            t("listen.voiceBrowser.language", { defaultValue: "Language" }),
            languages.map((code) => ({ value: code, label: code })),
            "Filter voices by language: {{label}}",
          )}
        {filterSelect(
          "gender",
          t("listen.voiceBrowser.gender", { defaultValue: "Gender" }),
          [
            { value: "female", label: t("listen.voiceBrowser.genderFemale", { defaultValue: "Female" }) },
            { value: "male", label: t("listen.voiceBrowser.genderMale", { defaultValue: "Male" }) },
          ],
          "Filter voices by gender: {{label}}",
        )}
        {accents.length > 1 &&
          filterSelect(
            "accent",
            t("listen.voiceBrowser.accent", { defaultValue: "Accent" }),
            accents.map((a) => ({ value: a, label: a })),
            "Filter voices by accent: {{label}}",
          )}
        <select
          aria-label={t("listen.voiceBrowser.sortLabel", {
            defaultValue: "Sort voices: {{label}}",
            label: { best: "Best Match", alphabetical: "Alphabetical", score: "Test Score" }[sort],
          })}
          value={sort}
          onChange={(event) => setSort(event.target.value as Sort)}
        >
          <option value="best">{t("listen.voiceBrowser.bestMatch", { defaultValue: "Best Match" })}</option>
          <option value="alphabetical">
            {t("listen.voiceBrowser.alphabetical", { defaultValue: "Alphabetical" })}
          </option>
          <option value="score">{t("listen.voiceBrowser.testScore", { defaultValue: "Test Score" })}</option>
        </select>
      </div>
      {rows.length === 0 ? (
        <p className="listen-note">
          {loading
            ? t("listen.voiceBrowser.loading", { defaultValue: "Loading available voices..." })
            : t("listen.voiceBrowser.empty", { defaultValue: "No installed voice presets match those filters." })}
        </p>
      ) : (
        <ul className="voice-browser__list">
          {rows.map((row) => (
            <BrowserRow
              key={row.id}
              row={row}
              selected={
                row.providerId === current.providerId &&
                row.modelId === current.modelId &&
                row.voiceId === current.voiceId
              }
              previewing={previewingRow === row.id && workspace.previewingPresetId === DRAFT_PREVIEW_ID}
              onPreview={() => preview(row)}
              onPick={() => pick(row)}
            />
          ))}
        </ul>
      )}
      <StatusLine text={workspace.statusMessage} />
    </ModalFrame>
  );
}

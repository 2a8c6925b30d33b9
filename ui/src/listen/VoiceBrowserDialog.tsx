// The voices of every runnable model in one searchable list: preview one, pick one for the draft.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../components/ModalFrame";
import { CapabilityBadges } from "../voices/CapabilityBadges";
import { previewSampleText } from "../voices/previewTexts";
import { defaultPresetDraft, defaultTuning } from "../voices/voicePresets";
import * as presets from "../voices/voiceCommands";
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

type Sort = "best" | "alphabetical";

function BrowserRow({ row, selected, previewing, onPreview, onPick }: { row: VoiceRow; selected: boolean; previewing: boolean; onPreview: () => void; onPick: () => void }) {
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
            {row.gender === "female" ? t("listen.voiceBrowser.female", { defaultValue: "Female voice" }) : t("listen.voiceBrowser.male", { defaultValue: "Male voice" })}
          </span>
        )}
        <span className="my-voices__subline">{row.description}</span>
        {selected && <span className="my-voices__badge">{t("listen.voiceBrowser.selected", { defaultValue: "Selected voice" })}</span>}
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
  const [gender, setGender] = useState("");
  const [previewingRow, setPreviewingRow] = useState<string | null>(null);
  const rows = useMemo(() => {
    const query = search.trim().toLowerCase();
    const matching = buildVoiceRows(models, byModel).filter((row) => (!query || row.searchText.includes(query)) && (!gender || row.gender === gender));
    const ordered =
      sort === "alphabetical"
        ? [...matching].sort((a, b) => a.voiceLabel.localeCompare(b.voiceLabel) || a.modelLabel.localeCompare(b.modelLabel) || a.id.localeCompare(b.id))
        : sortVoiceRows(matching);
    const mine = ordered.findIndex((row) => row.providerId === current.providerId && row.modelId === current.modelId && row.voiceId === current.voiceId);
    return mine > 0 ? [ordered[mine], ...ordered.slice(0, mine), ...ordered.slice(mine + 1)] : ordered;
  }, [models, byModel, search, gender, sort, current.providerId, current.modelId, current.voiceId]);

  const preview = (row: VoiceRow) => {
    if (previewingRow === row.id && workspace.previewingPresetId === DRAFT_PREVIEW_ID) return void workspace.stopPreview();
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
    const voice = row.voiceId ? ((byModel[`${row.providerId}::${row.modelId}`] ?? []).find((v) => v.id === row.voiceId) ?? null) : null;
    onPick({ providerId: row.providerId, modelId: row.modelId, voice });
  };
  const label = t("listen.voiceDesign.voices", { defaultValue: "Voices" });
  return (
    <ModalFrame label={label} className="listen-dialog listen-dialog--wide" initialFocus="#voice-browser-search" onEscape={onClose} onBackdrop={onClose}>
      <div className="listen-toolbar">
        <SearchField
          id="voice-browser-search"
          label={t("listen.voiceBrowser.search", { defaultValue: "Search voices" })}
          placeholder={t("listen.voiceBrowser.search", { defaultValue: "Search voices" })}
          clearLabel={t("listen.voiceBrowser.clearSearch", { defaultValue: "Clear voice search" })}
          value={search}
          onChange={onSearch}
        />
        <select aria-label={t("listen.voiceBrowser.gender", { defaultValue: "Gender" })} value={gender} onChange={(event) => setGender(event.target.value)}>
          <option value="">{t("listen.voiceBrowser.gender", { defaultValue: "Gender" })}</option>
          <option value="female">{t("listen.voiceBrowser.genderFemale", { defaultValue: "Female" })}</option>
          <option value="male">{t("listen.voiceBrowser.genderMale", { defaultValue: "Male" })}</option>
        </select>
        <select aria-label={t("listen.voiceBrowser.sort", { defaultValue: "Sort voices" })} value={sort} onChange={(event) => setSort(event.target.value as Sort)}>
          <option value="best">{t("listen.voiceBrowser.bestMatch", { defaultValue: "Best Match" })}</option>
          <option value="alphabetical">{t("listen.voiceBrowser.alphabetical", { defaultValue: "Alphabetical" })}</option>
        </select>
      </div>
      {rows.length === 0 ? (
        <p className="listen-note">
          {loading ? t("listen.voiceBrowser.loading", { defaultValue: "Loading available voices..." }) : t("listen.voiceBrowser.empty", { defaultValue: "No installed voice presets match those filters." })}
        </p>
      ) : (
        <ul className="voice-browser__list">
          {rows.map((row) => (
            <BrowserRow
              key={row.id}
              row={row}
              selected={row.providerId === current.providerId && row.modelId === current.modelId && row.voiceId === current.voiceId}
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

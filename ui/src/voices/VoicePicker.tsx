// Chooses the voice of a reading: the default, a saved preset, or a listed voice that becomes one.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { ChevronDown, LoaderCircle } from "lucide-react";
import { usePressOutside } from "../components/usePressOutside";
import { CapabilityBadges } from "./CapabilityBadges";
import { presetCapabilities } from "./expressionProfiles";
import { voiceAvatarGradient } from "./avatarGradient";
import { placeVoiceList, type ListPlacement } from "./voicePickerPlacement";
import type { VoiceModel, VoicePreset, VoiceRow } from "./voiceTypes";
import "./voices.css";

interface VoicePickerProps {
  value: string | null;
  presets: VoicePreset[];
  presetVoices: VoiceRow[];
  ttsModels: VoiceModel[];
  onSelectPreset: (presetId: string) => void;
  onSelectDefault: () => void;
  onCreatePresetFromVoice: (row: VoiceRow) => Promise<string>;
  allowDefault?: boolean;
  defaultLabel?: string;
  defaultPresetId?: string | null;
  disabled?: boolean;
  triggerSize?: "sm" | "md";
  isLoading?: boolean;
  loadingLabel?: string;
}

export function presetName(preset: VoicePreset): string {
  return preset.label || preset.voice_label_snapshot || preset.model_id || preset.id;
}

/** How a voice row reads in the list. */
export function voiceRowLabel(row: VoiceRow): string {
  if (row.voiceId === null) return row.modelLabel;
  if (row.modelLabel === "System Voices") return row.voiceLabel;
  return `${row.modelLabel} · ${row.voiceLabel}`;
}

function AvatarDot({ seed }: { seed: string }) {
  return <span aria-hidden="true" className="voice-picker__dot" style={{ background: voiceAvatarGradient(seed) }} />;
}

export function VoicePicker(props: VoicePickerProps) {
  const { t } = useTranslation();
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [creating, setCreating] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [placement, setPlacement] = useState<ListPlacement | null>(null);
  const defaultLabel =
    props.defaultLabel ?? t("dictate.reader.sections.defaultVoice", { defaultValue: "Default voice" });
  const chosen = props.presets.find((p) => p.id === props.value);
  const defaultPreset = props.presets.find((p) => p.id === props.defaultPresetId);

  const close = (refocus: boolean) => {
    setOpen(false);
    setQuery("");
    setFailed(false);
    if (refocus) trigger.current?.focus();
  };

  const openList = () => {
    const box = trigger.current?.getBoundingClientRect();
    if (box) setPlacement(placeVoiceList(box, { width: window.innerWidth, height: window.innerHeight }));
    setOpen(true);
  };

  usePressOutside(open, [panel, trigger], () => close(false));
  useEffect(() => {
    if (!open) return;
    const escape = (event: globalThis.KeyboardEvent) => event.key === "Escape" && close(true);
    document.addEventListener("keydown", escape);
    return () => document.removeEventListener("keydown", escape);
  }, [open]);

  const onTriggerKey = (event: KeyboardEvent) => {
    if (["ArrowDown", "Enter", " "].includes(event.key) && !open) {
      event.preventDefault();
      openList();
    }
  };

  const createFrom = async (row: VoiceRow) => {
    if (creating) return;
    setCreating(row.id);
    setFailed(false);
    try {
      const id = await props.onCreatePresetFromVoice(row);
      props.onSelectPreset(id);
      close(true);
    } catch (error) {
      console.error("Failed to create Reader voice preset:", error);
      setFailed(true);
    } finally {
      setCreating(null);
    }
  };

  const needle = query.trim().toLowerCase();
  const presets = props.presets.filter((p) => presetName(p).toLowerCase().includes(needle));
  const rows = props.presetVoices.filter((row) => row.searchText.includes(needle));
  const showDefault = (props.allowDefault ?? true) && defaultLabel.toLowerCase().includes(needle);
  const modelOf = (preset: VoicePreset) =>
    props.ttsModels.find((m) => m.provider_id === preset.provider_id && m.id === preset.model_id);

  let triggerText = chosen ? presetName(chosen) : defaultLabel;
  let triggerPreset: VoicePreset | undefined;
  if (!chosen && defaultPreset && defaultLabel.endsWith(presetName(defaultPreset))) {
    triggerText = defaultLabel.slice(0, defaultLabel.length - presetName(defaultPreset).length);
    triggerPreset = defaultPreset;
  }

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={`voice-picker__trigger voice-picker__trigger--${props.triggerSize ?? "md"}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={props.disabled || props.isLoading}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onTriggerKey}
      >
        {props.isLoading ? (
          <>
            <LoaderCircle size={14} aria-hidden="true" />
            {props.loadingLabel}
          </>
        ) : (
          <>
            {chosen && <AvatarDot seed={chosen.id} />}
            <span>{triggerText}</span>
            {triggerPreset && (
              <>
                <AvatarDot seed={triggerPreset.id} />
                <span>{presetName(triggerPreset)}</span>
              </>
            )}
          </>
        )}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div
            ref={panel}
            className={placement?.upwards ? "voice-picker__panel voice-picker__panel--up" : "voice-picker__panel"}
            style={{
              position: "fixed",
              left: placement?.left,
              top: placement?.top,
              width: placement?.width,
              height: placement?.height,
            }}
          >
            <input
              autoFocus
              className="voice-picker__search"
              placeholder={t("dictate.reader.sections.searchVoices", { defaultValue: "Search voices" })}
              aria-label={t("dictate.reader.sections.searchVoices", { defaultValue: "Search voices" })}
              value={query}
              onChange={(event) => {
                setQuery(event.target.value);
                setFailed(false);
              }}
            />
            <div role="listbox" className="voice-picker__list" style={{ maxHeight: placement?.scrollHeight }}>
              {showDefault && (
                <button
                  type="button"
                  role="option"
                  aria-selected={!props.value}
                  className="voice-picker__item"
                  onClick={() => {
                    props.onSelectDefault();
                    close(true);
                  }}
                >
                  {defaultLabel}
                </button>
              )}
              {presets.length > 0 && (
                <section aria-label={t("dictate.reader.sections.myVoices", { defaultValue: "My Voices" })}>
                  <h4>{t("dictate.reader.sections.myVoices", { defaultValue: "My Voices" })}</h4>
                  {presets.map((preset) => (
                    <button
                      key={preset.id}
                      type="button"
                      role="option"
                      aria-selected={preset.id === props.value}
                      className="voice-picker__item"
                      onClick={() => {
                        props.onSelectPreset(preset.id);
                        close(true);
                      }}
                    >
                      <AvatarDot seed={preset.id} />
                      {presetName(preset)}
                      <CapabilityBadges capabilities={presetCapabilities(preset, modelOf(preset))} />
                    </button>
                  ))}
                </section>
              )}
              {rows.length > 0 && (
                <section aria-label={t("dictate.reader.sections.presetVoices", { defaultValue: "Preset voices" })}>
                  <h4>{t("dictate.reader.sections.presetVoices", { defaultValue: "Preset voices" })}</h4>
                  {rows.map((row) => (
                    <button
                      key={row.id}
                      type="button"
                      role="option"
                      aria-selected={false}
                      className="voice-picker__item"
                      disabled={creating !== null && creating !== row.id}
                      onClick={() => void createFrom(row)}
                    >
                      <span
                        aria-hidden="true"
                        className="voice-picker__dot"
                        style={{ background: row.avatarGradient }}
                      />
                      {voiceRowLabel(row)}
                      <CapabilityBadges capabilities={row.capabilities} />
                      <span className="voice-picker__flag">{row.countryFlag}</span>
                      {creating === row.id && <LoaderCircle size={14} aria-hidden="true" />}
                    </button>
                  ))}
                </section>
              )}
              {!showDefault && presets.length === 0 && rows.length === 0 && (
                <p className="voice-picker__empty">
                  {t("dictate.reader.sections.noVoices", { defaultValue: "No voices found." })}
                </p>
              )}
            </div>
            {failed && (
              <p role="alert" className="voice-picker__error">
                {t("dictate.reader.sections.createVoicePresetFailed", {
                  defaultValue: "Could not save that voice. Try again.",
                })}
              </p>
            )}
          </div>,
          document.body,
        )}
    </>
  );
}

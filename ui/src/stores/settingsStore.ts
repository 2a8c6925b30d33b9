// The page's copy of the application settings: optimistic writes with rollback, the keys in
// flight, the device lists, and a reload shortly after the shell announces a change.
import type { AppSettings, AudioDevice, PostProcessResult, TtsVoicePreset } from "../bindings/types";
import { commands } from "../bindings/commands";
import { dataOf, type CommandResult } from "../lib/commandResult";
import { onSettingsChanged } from "../lib/settingsChanges";
import { globalLanguageSync, type LanguageSyncStore, type SyncMode } from "../i18n/globalLanguageSync";
import { LOCAL_ONLY_KEYS, settingWrite } from "./settingCommands";
import { Observable } from "./observable";
import { pageTranslate, translate } from "./translate";

export type SettingKey = keyof AppSettings & string;

export interface SettingsState {
  settings: AppSettings | null;
  defaultSettings: AppSettings | null;
  loading: boolean;
  updating: Readonly<Record<string, boolean>>;
  audioDevices: AudioDevice[];
  outputDevices: AudioDevice[];
  customSounds: { start: boolean; stop: boolean };
  postProcessModelOptions: Readonly<Record<string, string[]>>;
}

export interface SyncResult {
  message: string;
}

export interface SelectedVoice {
  label?: string | null;
  locale?: string | null;
}

export const DEFAULT_DEVICE: AudioDevice = { index: "default", name: "Default", is_default: true };

const INITIAL_STATE: SettingsState = {
  settings: null,
  defaultSettings: null,
  loading: true,
  updating: {},
  audioDevices: [],
  outputDevices: [],
  customSounds: { start: false, stop: false },
  postProcessModelOptions: {},
};

/** The data of an ok result; a refusal becomes an Error carrying the shell's sentence. */
function withDeviceDefaults(settings: AppSettings): AppSettings {
  return {
    ...settings,
    always_on_microphone: settings.always_on_microphone ?? false,
    selected_microphone: settings.selected_microphone ?? "Default",
    clamshell_microphone: settings.clamshell_microphone ?? "Default",
    selected_output_device: settings.selected_output_device ?? "Default",
  };
}

function deviceList(devices: AudioDevice[]): AudioDevice[] {
  return [DEFAULT_DEVICE, ...devices.filter((d) => d.name !== "Default" && d.name !== "default")];
}

function activePreset(settings: AppSettings): TtsVoicePreset | null {
  const presets = settings.tts_voice_presets ?? [];
  return presets.find((p) => p.id === settings.tts_active_preset_id) ?? presets[0] ?? null;
}

export class SettingsStore extends Observable<SettingsState> {
  private initialization: Promise<void> | null = null;

  constructor() {
    super(INITIAL_STATE);
  }

  getSetting<K extends SettingKey>(key: K): AppSettings[K] | undefined {
    return this.state.settings?.[key];
  }

  isUpdating(key: string): boolean {
    return this.state.updating[key] === true;
  }

  /** Re-reads the record after a burst of `settings-changed`; resolves to the function that stops. */
  listenForChanges(): Promise<() => void> {
    return onSettingsChanged(() => void this.refreshSettings());
  }

  initialize(): Promise<void> {
    if (this.initialization) return this.initialization;
    const { settings, defaultSettings, loading } = this.state;
    if (settings && defaultSettings && !loading) return Promise.resolve();
    this.initialization = Promise.all([
      this.loadDefaultSettings(),
      this.refreshSettings(),
      this.checkCustomSounds(),
    ]).then(
      () => {
        this.initialization = null;
      },
      () => {
        this.initialization = null;
      },
    );
    return this.initialization;
  }

  async refreshSettings(): Promise<void> {
    try {
      const settings = await dataOf(commands.getAppSettings());
      this.update({ settings: withDeviceDefaults(settings), loading: false });
    } catch (error) {
      console.error("Failed to load settings:", error);
      this.update({ loading: false });
    }
  }

  async loadDefaultSettings(): Promise<void> {
    try {
      this.update({ defaultSettings: await dataOf(commands.getDefaultSettings()) });
    } catch (error) {
      console.error("Failed to load default settings:", error);
    }
  }

  async checkCustomSounds(): Promise<void> {
    try {
      const sounds = await commands.checkCustomSounds();
      this.update({ customSounds: { start: sounds.start, stop: sounds.stop } });
    } catch (error) {
      console.error("Failed to check custom sounds:", error);
    }
  }

  async playTestSound(soundType: string): Promise<void> {
    try {
      await commands.playTestSound(soundType);
    } catch (error) {
      console.error("Failed to play test sound:", error);
    }
  }

  refreshAudioDevices(): Promise<void> {
    return this.refreshDevices("audioDevices", commands.getAvailableMicrophones, "Failed to load audio devices:");
  }

  refreshOutputDevices(): Promise<void> {
    return this.refreshDevices("outputDevices", commands.getAvailableOutputDevices, "Failed to load output devices:");
  }

  private async refreshDevices(
    field: "audioDevices" | "outputDevices",
    list: () => Promise<CommandResult<AudioDevice[], string>>,
    failure: string,
  ): Promise<void> {
    try {
      const result = await list();
      this.update({ [field]: deviceList(result.status === "ok" ? result.data : []) });
    } catch (error) {
      console.error(failure, error);
      this.update({ [field]: deviceList([]) });
    }
  }

  /** Shows the value at once and puts the old one back if the shell refuses it; never throws. */
  async updateSetting<K extends SettingKey>(key: K, value: AppSettings[K]): Promise<void> {
    const previous = this.state.settings?.[key];
    this.mark(key, true);
    this.setLocal(key, value);
    try {
      if (!LOCAL_ONLY_KEYS.has(key)) {
        const write = settingWrite(key);
        if (!write) throw new Error(`No handler for setting: ${key}`);
        await dataOf(write(value));
      }
    } catch (error) {
      console.error("Failed to update setting:", key, error);
      // A newer write of the same key has already replaced the value: leave it alone.
      if (this.state.settings?.[key] === value) this.setLocal(key, previous as AppSettings[K]);
    } finally {
      this.mark(key, false);
    }
  }

  async resetSetting(key: SettingKey): Promise<void> {
    const defaults = this.state.defaultSettings;
    if (defaults && defaults[key] !== undefined) await this.updateSetting(key, defaults[key]);
  }

  async updateBinding(id: string, binding: string): Promise<void> {
    const mark = `binding_${id}`;
    const previous = this.state.settings?.bindings?.[id]?.current_binding;
    this.mark(mark, true);
    this.setBindingText(id, binding);
    try {
      const response = await dataOf(commands.changeBinding(id, binding));
      if (!response.success) throw new Error(response.error || "Failed to update binding");
    } catch (error) {
      console.error("Failed to update binding:", error);
      if (previous !== undefined) this.setBindingText(id, previous);
      throw error;
    } finally {
      this.mark(mark, false);
    }
  }

  async resetBinding(id: string): Promise<void> {
    await this.whileMarked(`binding_${id}`, async () => {
      try {
        await dataOf(commands.resetBinding(id));
        await this.refreshSettings();
      } catch (error) {
        console.error("Failed to reset binding:", error);
      }
    });
  }

  async setPostProcessProvider(providerId: string): Promise<void> {
    const previous = this.state.settings?.post_process_provider_id;
    await this.whileMarked("post_process_provider_id", async () => {
      this.setLocal("post_process_provider_id", providerId);
      this.setPostProcessModelOptions(providerId, []);
      try {
        await dataOf(commands.setPostProcessProvider(providerId));
        await this.refreshSettings();
      } catch (error) {
        console.error("Failed to set post-process provider:", error);
        if (previous !== undefined) this.setLocal("post_process_provider_id", previous);
      }
    });
  }

  async updatePostProcessBaseUrl(providerId: string, baseUrl: string): Promise<void> {
    await this.whileMarked(`post_process_base_url:${providerId}`, async () => {
      const saved = await commands.changePostProcessBaseUrlSetting(providerId, baseUrl);
      if (saved.status === "error") return console.error("Failed to persist base URL:", saved.error);
      const reset = await commands.changePostProcessModelSetting(providerId, "");
      if (reset.status === "error") return console.error("Failed to reset model setting:", reset.error);
      this.setPostProcessModelOptions(providerId, []);
      await this.refreshSettings();
    });
  }

  async updatePostProcessApiKey(providerId: string, apiKey: string): Promise<void> {
    this.setPostProcessModelOptions(providerId, []);
    await this.writePostProcessField(`post_process_api_key:${providerId}`, () =>
      commands.changePostProcessApiKeySetting(providerId, apiKey),
    );
  }

  async updatePostProcessModel(providerId: string, model: string): Promise<void> {
    await this.writePostProcessField(`post_process_model:${providerId}`, () =>
      commands.changePostProcessModelSetting(providerId, model),
    );
  }

  private async writePostProcessField(mark: string, write: () => Promise<CommandResult<null, string>>) {
    await this.whileMarked(mark, async () => {
      try {
        await dataOf(write());
        await this.refreshSettings();
      } catch (error) {
        console.error("Failed to update post-process setting:", error);
      }
    });
  }

  async fetchPostProcessModels(providerId: string): Promise<string[]> {
    return this.whileMarked(`post_process_models_fetch:${providerId}`, async () => {
      try {
        const models = await dataOf(commands.fetchPostProcessModels(providerId));
        this.setPostProcessModelOptions(providerId, models);
        return models;
      } catch (error) {
        console.error("Failed to fetch models:", error);
        return [];
      }
    });
  }

  setPostProcessModelOptions(providerId: string, models: string[]): void {
    this.update({
      postProcessModelOptions: { ...this.state.postProcessModelOptions, [providerId]: models },
    });
  }

  previewPostProcessText(text: string, appBundleIdOverride: string | null): Promise<PostProcessResult> {
    return dataOf(commands.previewPostProcessText(text, appBundleIdOverride));
  }

  /** Chooses the default voice (on the active preset when there is one); rethrows after rollback. */
  async setVoiceSelection(voiceId: string | null, voice: SelectedVoice | null): Promise<void> {
    const before = this.state.settings;
    if (!before) return;
    const id = voiceId?.trim() || null;
    const label = voice?.label || id || translate("listen.createVoices.automaticVoice", "Automatic voice");
    const locale = voice?.locale ?? null;
    const preset = activePreset(before);
    const changed = preset ? { ...preset, voice_id: id, voice_label_snapshot: label, locale_snapshot: locale } : null;
    await this.whileMarked("tts_default_voice_id", async () => {
      this.update({
        settings: {
          ...before,
          tts_default_voice_id: id,
          selected_tts_voice_id: id,
          tts_voice_presets: before.tts_voice_presets.map((p) => (p.id === changed?.id ? changed : p)),
        },
      });
      try {
        await dataOf(
          changed
            ? commands.updateTtsVoicePreset(changed.id, {
                label: changed.label ?? null,
                provider_id: changed.provider_id ?? null,
                model_id: changed.model_id ?? null,
                voice_id: id,
                voice_profile_id: changed.voice_profile_id ?? null,
                voice_label_snapshot: label,
                locale_snapshot: locale,
                tuning: changed.tuning,
              })
            : commands.changeTtsDefaultVoiceIdSetting(id),
        );
        await this.refreshSettings();
      } catch (error) {
        console.error("Failed to update TTS voice selection:", error);
        this.update({ settings: before });
        throw error;
      }
    });
  }

  async globalLanguageSync(language: string, mode: SyncMode): Promise<SyncResult> {
    return { message: await globalLanguageSync(language, mode, this.languageSyncView(), pageTranslate()) };
  }

  // What the language sync may read and change here.
  private languageSyncView(): LanguageSyncStore {
    return {
      settings: () => this.state.settings,
      setUpdating: (key, on) => this.mark(key, on),
      updateLocal: (patch) => {
        if (this.state.settings) this.update({ settings: { ...this.state.settings, ...patch } });
      },
      refreshSettings: () => this.refreshSettings(),
      setVoiceSelection: (id, voice) => this.setVoiceSelection(id, voice),
    };
  }

  async setAppLanguageWithSync(language: string): Promise<SyncResult> {
    const previous = this.state.settings?.app_language;
    return this.whileMarked("app_language", async () => {
      this.setLocal("app_language", language);
      try {
        await dataOf(commands.changeAppLanguageSetting(language));
        if (this.state.settings?.global_language_sync_enabled !== false) {
          return await this.globalLanguageSync(language, "auto");
        }
        return {
          message: translate(
            "settings.globalLanguageSync.messages.appLanguageSyncOff",
            "App language updated. Global language sync is off, so speech settings stay as they are.",
          ),
        };
      } catch (error) {
        console.error("Failed to update app language:", error);
        if (previous !== undefined) this.setLocal("app_language", previous);
        throw error;
      }
    });
  }

  /** Runs `work` with `key` marked as being written. */
  async whileMarked<T>(key: string, work: () => Promise<T>): Promise<T> {
    this.mark(key, true);
    try {
      return await work();
    } finally {
      this.mark(key, false);
    }
  }

  setLocal<K extends SettingKey>(key: K, value: AppSettings[K]): void {
    const settings = this.state.settings;
    if (settings) this.update({ settings: { ...settings, [key]: value } });
  }

  private setBindingText(id: string, binding: string): void {
    const bindings = this.state.settings?.bindings;
    const current = bindings?.[id];
    if (!bindings || !current) return;
    this.setLocal("bindings", { ...bindings, [id]: { ...current, current_binding: binding } });
  }

  private mark(key: string, on: boolean): void {
    const updating = { ...this.state.updating };
    if (on) updating[key] = true;
    else delete updating[key];
    this.update({ updating });
  }
}

// The prompt templates of refinement: choose, edit, create and delete.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { TextArea, TextInput } from "../../components/SmallParts";
import { settingsStore, useSettings } from "../../stores/useSettings";

export function PostProcessingSettingsPrompts({ disabled }: { disabled: boolean }) {
  const { t } = useTranslation();
  const { settings, isUpdating } = useSettings();
  const prompts = settings?.post_process_prompts ?? [];
  const selectedId = settings?.post_process_selected_prompt_id ?? "";
  const selected = prompts.find((p) => p.id === selectedId);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [text, setText] = useState("");
  const [confirmDelete, setConfirmDelete] = useState(false);

  const refill = () => {
    setName(selected?.name ?? "");
    setText(selected?.prompt ?? "");
  };
  useEffect(() => {
    if (!creating) refill();
    // Refilled when the selected prompt changes, never while a new one is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected?.id, selected?.name, selected?.prompt, creating]);

  const filled = name.trim() !== "" && text.trim() !== "";
  const changed = selected && (name.trim() !== selected.name || text.trim() !== selected.prompt.trim());

  const run = async (failure: string, action: () => Promise<boolean>) => {
    try {
      if (await action()) await settingsStore().refreshSettings();
    } catch (error) {
      console.error(failure, error);
    }
  };
  const create = () =>
    run("Failed to create prompt:", async () => {
      const added = await commands.addPostProcessPrompt(name.trim(), text.trim());
      if (added.status !== "ok") return false;
      await settingsStore().refreshSettings();
      await settingsStore().updateSetting("post_process_selected_prompt_id", added.data.id);
      setCreating(false);
      return false;
    });
  const update = () =>
    run(
      "Failed to update prompt:",
      async () => (await commands.updatePostProcessPrompt(selected!.id, name.trim(), text.trim())).status === "ok",
    );
  const remove = () =>
    run("Failed to delete prompt:", async () => {
      const deleted = await commands.deletePostProcessPrompt(selected!.id);
      if (deleted.status !== "ok") return false;
      setCreating(false);
      setConfirmDelete(false);
      return true;
    });

  const fields = (
    <>
      <TextInput
        aria-label={t("settings.postProcessing.prompts.promptLabel", { defaultValue: "Prompt Label" })}
        placeholder={t("settings.postProcessing.prompts.promptLabelPlaceholder", { defaultValue: "Enter prompt name" })}
        value={name}
        disabled={disabled}
        onChange={(e) => setName(e.target.value)}
      />
      <TextArea
        aria-label={t("settings.postProcessing.prompts.promptInstructions", { defaultValue: "Prompt Instructions" })}
        placeholder={t("settings.postProcessing.prompts.promptInstructionsPlaceholder", {
          defaultValue:
            "Write the instructions to run after transcription. Example: Keep meaning exact, preserve technical tokens, and only apply heavier formatting when clear correction or list cues exist. Transcript: ${output}",
        })}
        rows={5}
        value={text}
        disabled={disabled}
        onChange={(e) => setText(e.target.value)}
      />
    </>
  );

  return (
    <SettingRow
      title={t("settings.postProcessing.prompts.selectedPrompt.title", { defaultValue: "Selected Prompt" })}
      description={t("settings.postProcessing.prompts.selectedPrompt.description", {
        defaultValue:
          "Select a template for refining transcriptions or create a new one. Use ${output} inside the prompt text to reference the captured transcript. Prefer conservative edits unless there are clear correction or structure cues.",
      })}
      layout="stacked"
      disabled={disabled}
    >
      <div className="ai-setup__prompt-top">
        <Dropdown
          disabled={disabled || isUpdating("post_process_selected_prompt_id") || creating}
          selectedValue={selected ? selected.id : null}
          placeholder={
            prompts.length === 0
              ? t("settings.postProcessing.prompts.noPrompts", { defaultValue: "No prompts available" })
              : t("settings.postProcessing.prompts.selectPrompt", { defaultValue: "Select a prompt" })
          }
          options={prompts.map((p) => ({ value: p.id, label: p.name }))}
          onSelect={(id) => {
            setCreating(false);
            void settingsStore().updateSetting("post_process_selected_prompt_id", id);
          }}
        />
        <ActionButton
          variant="outline"
          size="sm"
          disabled={disabled}
          onClick={() => {
            setCreating(true);
            setName("");
            setText("");
          }}
        >
          {t("settings.postProcessing.prompts.createNew", { defaultValue: "Create New Prompt" })}
        </ActionButton>
      </div>
      {creating ? (
        <div className="ai-setup__prompt-editor">
          {fields}
          <div className="ai-setup__actions">
            <ActionButton disabled={!filled} onClick={() => void create()}>
              {t("settings.postProcessing.prompts.createPrompt", { defaultValue: "Create Prompt" })}
            </ActionButton>
            <ActionButton
              variant="secondary"
              onClick={() => {
                setCreating(false);
                refill();
              }}
            >
              {t("settings.postProcessing.prompts.cancel", { defaultValue: "Cancel" })}
            </ActionButton>
          </div>
        </div>
      ) : selected ? (
        <div className="ai-setup__prompt-editor">
          {fields}
          <div className="ai-setup__actions">
            <ActionButton disabled={disabled || !filled || !changed} onClick={() => void update()}>
              {t("settings.postProcessing.prompts.updatePrompt", { defaultValue: "Update Prompt" })}
            </ActionButton>
            {confirmDelete ? (
              <>
                <ActionButton variant="danger" onClick={() => void remove()}>
                  {t("settings.postProcessing.prompts.deletePrompt", { defaultValue: "Delete Prompt" })}
                </ActionButton>
                <ActionButton variant="secondary" onClick={() => setConfirmDelete(false)}>
                  {t("common.cancel", { defaultValue: "Cancel" })}
                </ActionButton>
              </>
            ) : (
              <ActionButton
                variant="secondary"
                disabled={disabled || prompts.length <= 1}
                onClick={() => setConfirmDelete(true)}
              >
                {t("settings.postProcessing.prompts.deletePrompt", { defaultValue: "Delete Prompt" })}
              </ActionButton>
            )}
          </div>
        </div>
      ) : (
        <p className="ai-setup__hint">
          {prompts.length > 0
            ? t("settings.postProcessing.prompts.selectToEdit", {
                defaultValue: "Select a prompt above to view and edit its details.",
              })
            : t("settings.postProcessing.prompts.createFirst", {
                defaultValue: "Click 'Create New Prompt' above to create your first post-processing prompt.",
              })}
        </p>
      )}
    </SettingRow>
  );
}

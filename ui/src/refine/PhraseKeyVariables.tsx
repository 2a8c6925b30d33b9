// The variable panel under an expansion: insert buttons, the example preview and the warnings.
import { useTranslation } from "react-i18next";
import { EXPANSION_MAX, VARIABLES, insertVariable, previewExpansion, unsupportedVariables } from "./phraseKeys";

interface Props {
  expansion: string;
  onChange: (expansion: string) => void;
}

export function PhraseKeyVariables({ expansion, onChange }: Props) {
  const { t, i18n } = useTranslation();
  const unsupported = unsupportedVariables(expansion);
  return (
    <div className="phrase-key-variables">
      <div
        className="phrase-key-variables__buttons"
        role="group"
        aria-label={t("settings.snippets.variables.insert", { defaultValue: "Insert variable" })}
      >
        {VARIABLES.map((variable) => (
          <button
            key={variable.id}
            type="button"
            className="phrase-key-variables__button"
            title={t(`settings.snippets.variables.${variable.id}Description`, { defaultValue: variable.description })}
            onClick={() => onChange(insertVariable(expansion, variable.token).slice(0, EXPANSION_MAX))}
          >
            {t(`settings.snippets.variables.${variable.id}`, { defaultValue: variable.label })}
          </button>
        ))}
      </div>
      <div className="phrase-key-variables__preview">
        <span className="phrase-key-variables__preview-label">
          {t("settings.snippets.variables.preview", { defaultValue: "Example preview" })}
        </span>
        <p data-testid="phrase-key-preview">
          {expansion
            ? previewExpansion(expansion, i18n.language || "en")
            : t("settings.snippets.variables.previewEmpty", { defaultValue: "Your expansion preview appears here." })}
        </p>
      </div>
      {unsupported.length > 0 && (
        <p role="alert" className="phrase-key-variables__error">
          {t("settings.snippets.variables.unsupported", {
            defaultValue: "Unsupported variable: {{variables}}",
            variables: unsupported.join(", "),
          })}
        </p>
      )}
      <p className="phrase-key-variables__note">
        {t("settings.snippets.variables.localNote", {
          defaultValue: "Clipboard and selected text stay local and are inserted only after AI processing.",
        })}
      </p>
    </div>
  );
}

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { TextArea } from "../../components/SmallParts";

const FALLBACK = "Unable to analyze route.";

export function RouteAnalysis() {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const analyze = async () => {
    setResult(null);
    setError(null);
    setRunning(true);
    try {
      const answer = await commands.debugAnalyzePostProcessRoute(text.trim());
      if (answer.status === "ok") setResult(JSON.stringify(answer.data, null, 2));
      else setError(String(answer.error || FALLBACK));
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || FALLBACK);
    } finally {
      setRunning(false);
    }
  };
  return (
    <div className="route-analysis">
      <TextArea
        value={text}
        placeholder={t("settings.debug.routeInputPlaceholder", {
          defaultValue: "Paste some dictated text to inspect the cleanup route.",
        })}
        onChange={(event) => setText(event.target.value)}
      />
      <ActionButton size="sm" disabled={running || !text.trim()} onClick={() => void analyze()}>
        {running ? "Analyzing..." : "Analyze Route"}
      </ActionButton>
      {error && <span className="danger-text">{error}</span>}
      {result && <pre className="route-analysis__result">{result}</pre>}
    </div>
  );
}

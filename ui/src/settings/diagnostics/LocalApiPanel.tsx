import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { confirmDestructiveAction } from "../../components/nativeDialogs";
import { ToggleRow } from "../../components/Toggle";
import { useShellEvent } from "../../lib/useShellEvent";
import { copyText } from "./clipboard";
import { readStored, writeStored } from "../../utils/pageStorage";

export const LOCAL_API_ACK_KEY = "wim-dax:local-api-security-acknowledged";
const TOKEN_PLACEHOLDER = "<token>";

// Without storage the next enable asks again.
const acknowledged = () => readStored(LOCAL_API_ACK_KEY) === "1";
const remember = () => writeStored(LOCAL_API_ACK_KEY, "1");

/** The configuration for MCP clients; it names the header, never the token itself. */
export function mcpConfig(endpoint: string): string {
  return JSON.stringify(
    { mcpServers: { "wim-dax": { url: endpoint, headers: { "x-wim-dax-api-token": TOKEN_PLACEHOLDER } } } },
    null,
    2,
  );
}

export const portInRange = (port: number) => port >= 1024 && port <= 65535;

export function LocalApiPanel() {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState(false);
  const [port, setPort] = useState(8978);
  const [token, setToken] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const text = (key: string, english: string) => t(`settings.diagnostics.localApi.${key}`, { defaultValue: english });

  useEffect(() => {
    let mounted = true;
    void commands.getHttpApiStatus().then((result) => {
      if (!mounted || result.status !== "ok") return;
      setEnabled(result.data.enabled);
      setPort(result.data.port);
      setToken(result.data.token);
      setRunning(result.data.enabled);
    });
    return () => {
      mounted = false;
    };
  }, []);
  useShellEvent<{ running: boolean; error: string | null }>("http-api-status", ({ payload }) => {
    setRunning(payload.running);
    setError(payload.error);
  });

  const toggle = async (on: boolean) => {
    if (on && !acknowledged()) {
      const message = text(
        "enableConfirm",
        "Enable the local HTTP API? Local tools on this computer can control Wim Dax with the displayed token. Keep the token private.",
      );
      const accepted = await confirmDestructiveAction(message, {
        okLabel: t("common.enable", { defaultValue: "Enable" }),
      }).catch(() => false);
      if (!accepted) return;
      remember();
    }
    setBusy(true);
    setError(null);
    setEnabled(on);
    const result = await commands.setHttpApiEnabled(on);
    if (result.status === "error") {
      setError(String(result.error));
      setEnabled(!on);
    }
    setBusy(false);
  };
  const copyToken = async () => {
    const result = await commands.revealHttpApiToken();
    if (result.status === "error") return setError(String(result.error));
    await copyText(result.data);
  };
  const rotate = async () => {
    const result = await commands.rotateHttpApiToken();
    if (result.status === "error") return setError(String(result.error));
    setError(null);
    setToken(result.data.token);
  };
  const commitPort = async () => {
    if (!portInRange(port)) return setError(text("portRangeError", "Port must be between 1024 and 65535."));
    const result = await commands.setHttpApiPort(port);
    if (result.status === "error") setError(String(result.error));
  };
  const base = `http://127.0.0.1:${port}`;
  const endpoint = `${base}/mcp`;
  return (
    <div className="local-api">
      <ToggleRow
        title={text("label", "Enable local API")}
        description={text(
          "description",
          "Lets the wim-dax CLI and other local tools drive Wim Dax over HTTP. Loopback only — never reachable from the network.",
        )}
        descriptionMode="inline"
        checked={enabled}
        isUpdating={busy}
        onChange={(on) => void toggle(on)}
      />
      {enabled && (
        <div className="local-api__panel">
          <p>
            <span
              className={`status-dot status-dot--${error ? "error" : running ? "running" : "idle"}`}
              aria-hidden="true"
            />
            <code>{base}</code>
            <ActionButton size="sm" variant="secondary" onClick={() => void copyText(base)}>
              {text("copyUrl", "Copy URL")}
            </ActionButton>
          </p>
          <p>
            {text("token", "Token")} <code className="local-api__token">{token}</code>
            <ActionButton size="sm" variant="secondary" onClick={() => void copyToken()}>
              {text("copyToken", "Copy Token")}
            </ActionButton>
            <ActionButton size="sm" variant="secondary" disabled={busy} onClick={() => void rotate()}>
              {text("rotateToken", "Rotate")}
            </ActionButton>
          </p>
          <code data-testid="token-header">X-Wim-Dax-Api-Token: {TOKEN_PLACEHOLDER}</code>
          <div className="local-api__mcp">
            <strong>{text("mcpEndpoint", "MCP")}</strong> <code>{endpoint}</code>
            <ActionButton size="sm" variant="secondary" onClick={() => void copyText(mcpConfig(endpoint))}>
              {text("copyMcpConfig", "Copy MCP config")}
            </ActionButton>
            <pre data-testid="mcp-config">{mcpConfig(endpoint)}</pre>
          </div>
          <label htmlFor="local-api-port-input">{text("port", "Port")}</label>
          <input
            id="local-api-port-input"
            type="number"
            className="text-input number-field"
            min={1024}
            max={65535}
            value={port}
            onChange={(event) => setPort(Number.parseInt(event.target.value, 10) || 0)}
            onBlur={() => void commitPort()}
          />
          <span>{text("portHint", "Restart applies on blur.")}</span>
          {error && (
            <p className="danger-text" role="alert">
              {text("errorPrefix", "API error:")} {error}
            </p>
          )}
          <p>{text("cliHint", "Try it: WIM_DAX_API_TOKEN=<token> wim-dax transcribe path/to/file.wav --format srt")}</p>
        </div>
      )}
    </div>
  );
}

// The refine models: every language model the catalogue knows, to download, import, use or remove.
import { useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { RefineModelDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import type { Chip } from "../components/modelChips";
import { ModelListToolbar, sortOptions } from "../components/ModelListToolbar";
import { sortModelList } from "../components/modelListOrder";
import { EmptyState, TextInput } from "../components/SmallParts";
import { CatalogCard, type CardAction, type CardBadge } from "../modelCards/CatalogCard";
import type { DownloadStateProps } from "../modelCards/DownloadState";
import { parameterCount } from "../modelCards/modelLabels";
import { resolveIconProvider } from "../providers/providerNames";
import { settingsStore } from "../stores/useSettings";
import { ApiKeyDialog } from "./ApiKeyDialog";
import { RefineBenchmarkPanel } from "./RefineBenchmarkPanel";
import { findRefineBenchmark } from "./refineBenchmark";
import { byteText, cardDescription, lastSegment, sizeText, slug } from "./refineModelText";
import { useRefineCatalog } from "./useRefineCatalog";
import "./refineModels.css";

export interface ModelHubControls {
  providerFilter: string;
  sortMode: string;
  setProviderFilter: (value: string) => void;
  setSortMode: (value: string) => void;
}

interface Props {
  titleActionTargetId?: string;
  hubSearchQuery?: string;
  onHubSearchQueryChange?: (query: string) => void;
  modelHubControls?: ModelHubControls;
  hubFilterLabels?: boolean;
  showEvaluationPanel?: boolean;
}

const LOCAL_RUNTIMES = new Set(["ollama", "wim_dax_local", "lmstudio", "apple_intelligence"]);
const errorText = (thrown: unknown, fallback: string) =>
  thrown instanceof Error && thrown.message ? thrown.message : typeof thrown === "string" && thrown ? thrown : fallback;

const filterProvider = (m: RefineModelDescriptor) =>
  m.source_kind === "hugging_face" ? "huggingface" : m.runtime_provider_id;

export function RefineModelsSection({
  titleActionTargetId,
  hubSearchQuery,
  onHubSearchQueryChange,
  modelHubControls,
  hubFilterLabels = false,
  showEvaluationPanel = true,
}: Props) {
  const { t } = useTranslation();
  const hub = hubSearchQuery !== undefined && onHubSearchQueryChange !== undefined;
  const data = useRefineCatalog();
  const { catalog, busy, setBusy, cancelling, setCancelling, progress, speed, setStage, forget, reload } = data;
  const [ownFilter, setOwnFilter] = useState("all");
  const [ownSort, setOwnSort] = useState("best_match");
  const [ownSearch, setOwnSearch] = useState("");
  const [confirming, setConfirming] = useState<string | null>(null);
  const [keyFor, setKeyFor] = useState<RefineModelDescriptor | null>(null);
  // The last failure of each model's install, shown on its card until dismissed.
  const [failures, setFailures] = useState<Record<string, string>>({});
  const providers = catalog?.providers ?? [];
  const filterOptions = [
    {
      value: "all",
      label: hubFilterLabels
        ? t("modelHub.filters.provider", { defaultValue: "Provider" })
        : t("modelHub.filters.allProviders", { defaultValue: "All providers" }),
    },
    ...providers.map((p) => ({ value: p.id, label: p.label })),
  ];
  const filterValue =
    modelHubControls?.providerFilter ?? (filterOptions.some((o) => o.value === ownFilter) ? ownFilter : "all");
  const sortValue = modelHubControls?.sortMode ?? ownSort;
  const search = (hub ? hubSearchQuery : ownSearch) ?? "";
  const provider = (id: string) => providers.find((p) => p.id === id);

  const after = async () => {
    await settingsStore().refreshSettings();
    await reload(true);
  };

  const activate = async (model: RefineModelDescriptor) => {
    try {
      const result = await commands.setRefineModelSelection(model.runtime_provider_id, model.runtime_model_id);
      if (result.status === "error") throw new Error(String(result.error));
      toast.success(
        t("settings.refineModels.toasts.activated", {
          defaultValue: "{{title}} is now the active refine model.",
          title: model.title,
        }),
      );
      await after();
    } catch (thrown) {
      toast.error(errorText(thrown, "Failed to activate refine model."));
    }
  };

  const install = async (model: RefineModelDescriptor) => {
    const id = model.id;
    setFailures(({ [id]: _gone, ...rest }) => rest);
    setBusy((b) => new Set([...b, id]));
    setStage(id, "preparing");
    try {
      if (model.runtime_provider_id === "ollama") {
        const ollama = provider("ollama");
        if (ollama && !ollama.installed) {
          setStage(id, "installing_ollama");
          const done = await commands.installOllama();
          if (done.status === "error") throw new Error(String(done.error));
        } else if (ollama && !ollama.running) {
          setStage(id, "starting_ollama");
          const done = await commands.startOllamaServe();
          if (done.status === "error") throw new Error(String(done.error));
        }
      }
      const result = await commands.installRefineModel(
        model.runtime_provider_id,
        model.runtime_model_id,
        model.source_repo_id,
        model.source_file_name,
      );
      if (result.status === "error") throw new Error(String(result.error));
      toast.success(
        t("settings.refineModels.toasts.installed", {
          defaultValue: "{{title}} was downloaded and selected.",
          title: model.title,
        }),
      );
      await after();
    } catch (thrown) {
      const message = errorText(thrown, "Failed to install refine model.");
      if (!message.toLowerCase().includes("cancel")) {
        toast.error(message);
        setFailures((f) => ({ ...f, [id]: message }));
      }
    } finally {
      forget(id);
    }
  };

  const cancel = async (model: RefineModelDescriptor) => {
    setCancelling((c) => new Set([...c, model.id]));
    setStage(model.id, "cancelling");
    try {
      const result = await commands.cancelRefineModelInstall(model.runtime_model_id);
      if (result.status === "error") throw new Error(String(result.error));
    } catch (thrown) {
      setCancelling((c) => new Set([...c].filter((x) => x !== model.id)));
      toast.error(errorText(thrown, "Could not cancel this model download."));
    }
  };

  const remove = async (model: RefineModelDescriptor) => {
    try {
      const result = await commands.deleteRefineModel(model.runtime_provider_id, model.runtime_model_id);
      if (result.status === "error") return toast.error(String(result.error));
      setConfirming(null);
      toast.success(
        t("settings.refineModels.toasts.removed", {
          defaultValue: "{{title}} was removed from Ollama.",
          title: model.title,
        }),
      );
      await after();
    } catch (thrown) {
      toast.error(errorText(thrown, "Could not remove this model from Ollama."));
    }
  };

  const press = (model: RefineModelDescriptor) => {
    if (busy.has(model.id) || model.active || confirming === model.id) return;
    if (model.requires_api_key) return setKeyFor(model);
    if (model.installed && model.runnable) return void activate(model);
    if (model.downloadable) void install(model);
  };

  const shown = useMemo(() => {
    const text = search.trim().toLowerCase();
    return (catalog?.models ?? []).filter((m) => {
      if (filterValue !== "all" && filterProvider(m) !== filterValue) return false;
      if (!text) return true;
      return [
        m.title,
        m.description,
        m.source_label,
        provider(m.runtime_provider_id)?.label,
        m.runtime_label,
        m.runtime_model_id,
        m.source_repo_id,
      ].some((field) => field?.toLowerCase().includes(text));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [catalog, search, filterValue]);

  const accessors = {
    label: (m: RefineModelDescriptor) => m.title,
    active: (m: RefineModelDescriptor) => m.active,
    installed: (m: RefineModelDescriptor) => m.installed,
    runnable: (m: RefineModelDescriptor) => m.runnable,
    recommended: (m: RefineModelDescriptor) => m.active,
    rank: (m: RefineModelDescriptor) => findRefineBenchmark(m.runtime_model_id)?.rank,
    latencyMs: (m: RefineModelDescriptor) => findRefineBenchmark(m.runtime_model_id)?.latencyP50Ms,
    providerRank: (m: RefineModelDescriptor) => filterOptions.findIndex((o) => o.value === m.runtime_provider_id),
  };
  const installed = sortModelList(
    shown.filter((m) => m.installed),
    "downloaded",
    sortValue,
    accessors,
  );
  const available = sortModelList(
    shown.filter((m) => !m.installed),
    "available",
    sortValue,
    accessors,
  );

  const toolbar = (
    <ModelListToolbar
      provider={{
        value: filterValue,
        options: filterOptions,
        onChange: modelHubControls?.setProviderFilter ?? setOwnFilter,
        label: filterOptions.find((o) => o.value === filterValue)?.label ?? "",
        show: providers.length > 1,
      }}
      sort={{
        value: sortValue,
        options: sortOptions(t, true),
        onChange: modelHubControls?.setSortMode ?? setOwnSort,
        label: sortOptions(t, true).find((o) => o.value === sortValue)?.label ?? "",
      }}
    />
  );
  const target = titleActionTargetId ? document.getElementById(titleActionTargetId) : null;

  const card = (model: RefineModelDescriptor) => (
    <RefineModelCard
      key={`${model.runtime_provider_id}:${model.runtime_model_id}`}
      model={model}
      runtimeInstalled={provider(model.runtime_provider_id)?.installed ?? false}
      local={provider(model.runtime_provider_id)?.local_only ?? LOCAL_RUNTIMES.has(model.runtime_provider_id)}
      ollama={provider("ollama")}
      busy={busy.has(model.id)}
      cancelling={cancelling.has(model.id)}
      progress={progress[model.id]}
      mbps={speed[model.id]?.mbps ?? null}
      confirming={confirming === model.id}
      failure={failures[model.id]}
      onDismiss={() => setFailures(({ [model.id]: _gone, ...rest }) => rest)}
      showBench={showEvaluationPanel}
      onPress={() => press(model)}
      onAcquire={() => (model.requires_api_key ? setKeyFor(model) : void install(model))}
      onCancel={() => void cancel(model)}
      onAskRemove={() => setConfirming(model.id)}
      onKeep={() => setConfirming(null)}
      onRemove={() => void remove(model)}
    />
  );

  return (
    <div className="refine-models" data-testid="refine-models">
      {target ? createPortal(toolbar, target) : <div className="refine-models__toolbar">{toolbar}</div>}
      {!hub && (
        <div className="refine-models__providers">
          {providers.map((p) => (
            <div key={p.id} className="refine-models__provider">
              <strong>{p.label}</strong>
              <span>
                {p.available
                  ? t("settings.refineModels.badges.ready", { defaultValue: "Ready" })
                  : t("settings.refineModels.badges.needsSetup", { defaultValue: "Needs setup" })}
              </span>
              <p>{p.detail}</p>
            </div>
          ))}
        </div>
      )}
      {!hub && (
        <label className="refine-models__search">
          <strong>{t("settings.refineModels.search.title", { defaultValue: "Search refine models" })}</strong>
          <span>
            {t("settings.refineModels.search.description", {
              defaultValue: "Filter by model name, source, runtime, or repo.",
            })}
          </span>
          <TextInput
            value={ownSearch}
            placeholder={t("settings.refineModels.search.localPlaceholder", {
              defaultValue: "Try: qwen, local, external drive, ollama, lm studio",
            })}
            onChange={(e) => setOwnSearch(e.target.value)}
          />
        </label>
      )}
      {data.loading && !catalog ? (
        <p role="status">{t("settings.refineModels.loading", { defaultValue: "Loading refine models..." })}</p>
      ) : data.error && !catalog ? (
        <p role="alert" className="refine-models__error">
          {data.error}
        </p>
      ) : (
        <div className="refine-models__body">
          <div className="refine-models__lists">
            {installed.length === 0 ? (
              <EmptyState
                title={t("settings.refineModels.sections.readyNowEmpty", {
                  defaultValue: "No ready refine models yet.",
                })}
                description={t("settings.refineModels.sections.readyNowEmptyDescription", {
                  defaultValue: "Download one below, start a local provider, or import a GGUF from Hugging Face.",
                })}
              />
            ) : (
              <div className="refine-models__grid">{installed.map(card)}</div>
            )}
            <h3 className="refine-models__heading">
              {t("settings.refineModels.sections.availableToAdd", { defaultValue: "Available to Download" })}{" "}
              <span>{available.length}</span>
            </h3>
            {available.length === 0 ? (
              <EmptyState
                title={t("settings.refineModels.sections.availableToAddEmpty", {
                  defaultValue: "No downloadable refine models match this search.",
                })}
                description={t("settings.refineModels.sections.availableToAddEmptyDescription", {
                  defaultValue: "Try a different search term or import a custom Hugging Face GGUF below.",
                })}
              />
            ) : (
              <div className="refine-models__grid">{available.map(card)}</div>
            )}
            {!hub && <CustomImport onDone={after} />}
          </div>
          {showEvaluationPanel && <RefineBenchmarkPanel models={catalog?.models ?? []} />}
        </div>
      )}
      {keyFor && (
        <ApiKeyDialog
          model={keyFor}
          onClose={() => setKeyFor(null)}
          onSaved={async (text) => {
            toast.success(text);
            await after();
          }}
        />
      )}
    </div>
  );
}

interface CardProps {
  model: RefineModelDescriptor;
  runtimeInstalled: boolean;
  // The model's provider runs on this machine (the catalogue's flag, else the built-in runtimes).
  local: boolean;
  ollama: { installed: boolean; running: boolean } | undefined;
  busy: boolean;
  cancelling: boolean;
  progress: { stage: string; downloaded: number; total: number; percentage: number } | undefined;
  mbps: number | null;
  confirming: boolean;
  failure?: string;
  onDismiss: () => void;
  showBench: boolean;
  onPress: () => void;
  onAcquire: () => void;
  onCancel: () => void;
  onAskRemove: () => void;
  onKeep: () => void;
  onRemove: () => void;
}

const TOOLISH = /tool|json|function/;

function RefineModelCard(props: CardProps) {
  const { t } = useTranslation();
  const { model, progress, busy } = props;
  const size = sizeText(model);
  const bench = findRefineBenchmark(model.runtime_model_id);
  const badges: CardBadge[] = model.active
    ? [{ id: "active", label: t("settings.refineModels.badges.active", { defaultValue: "Active" }), tone: "success" }]
    : model.requires_api_key
      ? [{ id: "key", label: t("settings.refineModels.badges.apiKey", { defaultValue: "API key" }), tone: "muted" }]
      : model.installed && model.runnable
        ? [{ id: "ready", label: t("settings.refineModels.badges.ready", { defaultValue: "Ready" }), tone: "accent" }]
        : [];
  const managed = model.source_kind === "managed_provider";
  const chips: Chip[] = [
    {
      id: "size",
      label: size,
      variant: "secondary",
      detail:
        model.runtime_provider_id === "apple_intelligence"
          ? "Uses a built-in local runtime."
          : managed
            ? "Uses a configured provider and stores no local model in Wim Dax."
            : "Approximate model storage footprint.",
    },
  ];
  const parameters = parameterCount([model.title, model.runtime_model_id, model.source_repo_id]);
  if (parameters) chips.push({ id: "parameters", label: parameters, variant: "secondary" });
  if (model.source_kind !== "hugging_face") {
    chips.push(
      props.local
        ? { id: "local", label: "Local", variant: "secondary", detail: "Runs on this computer." }
        : { id: "cloud", label: "Cloud", variant: "secondary", detail: "Uses a configured network provider." },
    );
  }
  if (
    [model.title, model.id, model.runtime_model_id, model.source_repo_id].some(
      (v) => v && TOOLISH.test(v.toLowerCase()),
    )
  ) {
    chips.push({
      id: "tool",
      label: "Tool-use",
      variant: "secondary",
      detail: "Tuned or named for structured/tool-style output.",
    });
  }
  if (model.source_label)
    chips.push({
      id: "source",
      label: model.source_label,
      variant: "secondary",
      detail: "Catalog source for this model.",
    });
  if (props.showBench && bench?.status === "tested") {
    chips.push({
      id: "bench",
      label: `Bench #${bench.rank}`,
      variant: "success",
      detail: `${bench.passed}/${bench.totalCases} sanity cases passed; p50 ${bench.latencyP50Ms} ms.`,
    });
  }
  const subline =
    model.runtime_label && model.runtime_label.toLowerCase() !== model.source_label.toLowerCase()
      ? `${model.source_label} · ${model.runtime_label}`
      : model.source_label;
  const footer = [model.runtime_model_id !== model.title ? model.runtime_model_id : null, model.source_repo_id].filter(
    (v): v is string => !!v,
  );

  let action: CardAction | undefined;
  if (model.requires_api_key) {
    action = {
      kind: "custom",
      node: (
        <ActionButton
          size="sm"
          variant="outline"
          title={t("settings.refineModels.actions.apiKeyRequired", { defaultValue: "API key required" })}
          onClick={props.onAcquire}
        >
          API
        </ActionButton>
      ),
    };
  } else if (model.active) {
    action = undefined;
  } else if (model.installed && model.runtime_provider_id === "ollama" && !props.confirming) {
    action = {
      kind: "remove",
      label: t("settings.refineModels.actions.removeFromOllama", {
        defaultValue: "Remove {{title}}",
        title: model.title,
      }),
      onClick: props.onAskRemove,
    };
  } else if (model.installed && model.runnable) {
    action = undefined;
  } else if (model.downloadable) {
    const percent = progress && progress.total > 0 ? Math.round(progress.percentage) : null;
    const label = busy
      ? progress?.stage === "importing"
        ? "Importing..."
        : percent !== null
          ? t("settings.refineModels.actions.downloading", { defaultValue: "Downloading {{percent}}%", percent })
          : "Downloading model files..."
      : model.runtime_provider_id === "ollama" && props.ollama && !props.ollama.installed
        ? t("settings.refineModels.actions.installOllama", { defaultValue: "Install Ollama" })
        : model.runtime_provider_id === "ollama" && props.ollama && !props.ollama.running
          ? t("settings.refineModels.actions.startOllama", { defaultValue: "Start Ollama" })
          : model.runtime_provider_id === "wim_dax_local" && !props.runtimeInstalled
            ? t("settings.refineModels.actions.setUpAndUse", { defaultValue: "Set Up & Use" })
            : t("settings.refineModels.actions.downloadAndUse", { defaultValue: "Download & Use" });
    action = { kind: "acquire", sizeLabel: size, buttonLabel: label, onClick: props.onAcquire, disabled: busy };
  } else {
    action = {
      kind: "custom",
      node: (
        <ActionButton size="sm" variant="secondary" disabled>
          {t("settings.refineModels.actions.unavailable", { defaultValue: "Unavailable" })}
        </ActionButton>
      ),
    };
  }

  return (
    <CatalogCard
      title={model.title}
      providerId={resolveIconProvider(`${model.title} ${model.runtime_model_id}`, model.runtime_provider_id)}
      subline={subline}
      headerBadges={badges}
      description={cardDescription(model)}
      chips={chips}
      footerMeta={footer}
      action={action}
      active={model.active}
      downloadState={
        progress
          ? downloadState(progress, model, props.mbps, props.onCancel)
          : props.failure
            ? { state: "failed", title: model.title, error: props.failure, onDismiss: props.onDismiss }
            : undefined
      }
      footerExtra={
        props.confirming
          ? {
              message: t("settings.refineModels.actions.confirmRemoveModel", {
                defaultValue:
                  "Remove {{title}} from Ollama and delete local import files? If this model is selected for Refine, Wim Dax will fall back to the default Ollama model entry.",
                title: model.title,
              }),
              buttons: [
                { label: t("common.cancel", { defaultValue: "Cancel" }), onClick: props.onKeep, variant: "secondary" },
                {
                  label: t("modelSelector.confirmDelete", { defaultValue: "Delete" }),
                  onClick: props.onRemove,
                  variant: "danger",
                },
              ],
            }
          : undefined
      }
      onSelect={props.onPress}
    />
  );
}

const STAGE_TITLES: Record<string, [string, string | null]> = {
  preparing: ["Checking runtime...", null],
  installing_ollama: ["Installing Ollama...", "Local refine runtime"],
  starting_ollama: ["Starting Ollama...", "Preparing the local refine service"],
  importing: ["Installing into Ollama...", null],
  installing_runtime: ["Installing local runtime...", "Checksum verified · model files stay in place"],
};

function downloadState(
  progress: { stage: string; downloaded: number; total: number; percentage: number },
  model: RefineModelDescriptor,
  mbps: number | null,
  onCancel: () => void,
): DownloadStateProps {
  if (progress.stage === "cancelling")
    return {
      state: "extracting",
      title: "Cancelling download...",
      detail: model.runtime_label,
      progress: null,
      cancellable: false,
    };
  if (progress.stage === "downloading" || progress.stage === "downloading_runtime") {
    const rate = mbps !== null && mbps >= 0.05 ? ` · ${mbps.toFixed(1)} MB/s` : "";
    const detail =
      progress.total > 0
        ? `${byteText(progress.downloaded)} / ${byteText(progress.total)}${rate}`
        : "Waiting for data...";
    return {
      state: "downloading",
      title: progress.stage === "downloading" ? "Downloading model files..." : "Downloading local runtime...",
      detail,
      progress: progress.total > 0 ? Math.round(progress.percentage) : null,
      onCancel,
      cancellable: true,
    };
  }
  const [title, detail] = STAGE_TITLES[progress.stage] ?? ["Checking runtime...", null];
  return {
    state: progress.stage === "importing" ? "downloading" : "extracting",
    title,
    detail: detail ?? undefined,
    progress: null,
    onCancel: progress.stage === "importing" ? onCancel : undefined,
  };
}

function CustomImport({ onDone }: { onDone: () => Promise<void> }) {
  const { t } = useTranslation();
  const [repo, setRepo] = useState("");
  const [name, setName] = useState("");
  const [file, setFile] = useState("");
  const [importing, setImporting] = useState(false);
  const [message, setMessage] = useState<{ error: boolean; text: string } | null>(null);
  const run = async () => {
    if (!repo.trim()) return setMessage({ error: true, text: "Enter a Hugging Face repo ID first." });
    const modelId = slug(name) || slug(lastSegment(repo));
    setImporting(true);
    setMessage(null);
    try {
      const result = await commands.installRefineModel("wim_dax_local", modelId, repo.trim(), file.trim() || null);
      if (result.status === "error") throw new Error(String(result.error));
      setFile("");
      setName(modelId);
      setMessage({
        error: false,
        text: t("settings.refineModels.customImport.success", {
          defaultValue: "{{modelId}} was added to Wim Dax Local and selected.",
          modelId,
        }),
      });
      await onDone();
    } catch (thrown) {
      setMessage({ error: true, text: errorText(thrown, "Failed to import Hugging Face GGUF.") });
    } finally {
      setImporting(false);
    }
  };
  return (
    <section className="refine-models__import">
      <h3>{t("settings.refineModels.customImport.title", { defaultValue: "Custom Import" })}</h3>
      <TextInput
        aria-label="Hugging Face repo"
        placeholder="org/model-GGUF"
        value={repo}
        onChange={(e) => {
          setRepo(e.target.value);
          if (!name) setName(slug(lastSegment(e.target.value)));
        }}
      />
      <TextInput
        aria-label="Local model name"
        placeholder="qwen3.5-9b-q4_k_m"
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <TextInput
        aria-label="GGUF file"
        placeholder="Optional .gguf file name"
        value={file}
        onChange={(e) => setFile(e.target.value)}
      />
      <ActionButton size="sm" disabled={importing} onClick={() => void run()}>
        {importing ? "Importing..." : "Import & Use"}
      </ActionButton>
      {message && <p role={message.error ? "alert" : "status"}>{message.text}</p>}
    </section>
  );
}

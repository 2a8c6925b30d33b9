import { bench, describe } from "vitest";
import type { AppSettings } from "../../bindings/types";
import { computeReadiness } from "./readiness";

const providers = Array.from({ length: 20 }, (_, i) => ({
  id: `p${i}`,
  label: `P${i}`,
  base_url: i % 2 ? `http://127.0.0.1:${8000 + i}/v1` : `https://api${i}.example.com/v1`,
  allow_base_url_edit: true,
  models_endpoint: null,
  supports_structured_output: false,
}));
const settings: Partial<AppSettings> = {
  selected_model: "base-en",
  paste_method: "none",
  clipboard_handling: "copy_to_clipboard",
  post_process_enabled: true,
  post_process_cleanup_level: "light",
  post_process_provider_id: "p18",
  post_process_providers: providers,
  post_process_api_key_status: {},
};

describe("dictation readiness", () => {
  bench("one recomputation after a settings change", () => {
    computeReadiness({
      settings,
      microphones: [{ index: "default", name: "Default", is_default: true }],
      permissions: { microphone: true, accessibility: false, inputMonitoring: null },
      loadedModel: null,
    });
  });
});

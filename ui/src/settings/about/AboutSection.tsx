import { useTranslation } from "react-i18next";
import { SettingsGroup } from "../../components/SettingRow";
import { shellStart } from "../../lib/shellStart";
import { WimDaxMark } from "../../providers/WimDaxMark";
import { ProductWordmark } from "../../utils/ProductWordmark";
import { CardGrid, StatTile } from "../Cards";
import type { UpdateChecker } from "./updateChecker";
import { UpdateControl } from "./UpdateControl";

const HIGHLIGHTS = [
  [
    "highlightLocalTitle",
    "Local speech",
    "highlightLocalDetail",
    "Whisper / Parakeet inference with optional Silero VAD.",
    "accent",
  ],
  [
    "highlightPrivacyTitle",
    "Local-first privacy",
    "highlightPrivacyDetail",
    "Local-only dictation keeps audio and transcripts on this computer, avoiding cloud AI processing and third-party cloud AI BAA requirements for dictation workflows.",
    "success",
  ],
  [
    "highlightRefineTitle",
    "Refine providers",
    "highlightRefineDetail",
    "Plug in OpenAI, Anthropic, Ollama, Wim Dax Local, and more.",
    "info",
  ],
  [
    "highlightListenTitle",
    "Listen voices",
    "highlightListenDetail",
    "Custom TTS packs, voice cloning, and Story Studio.",
    "success",
  ],
] as const;

const COMPARISON = [
  ["Privacy", "Local-first dictation", "Audio commonly leaves device"],
  ["Offline", "Offline-capable after model install", "Network required"],
  ["Source", "Open source app", "Closed service"],
  ["Models", "User chooses local model", "Provider chooses backend"],
  ["Downloads", "Model size shown before install", "No local model choice"],
  ["Cleanup", "Optional cloud cleanup", "Cloud cleanup by default"],
];

const STACK = [
  ["stackShell", "GTK with WebKitGTK"],
  ["stackPages", "React with TypeScript"],
  ["stackAudio", "C++"],
] as const;

export function AboutSection({ updateChecker }: { updateChecker?: UpdateChecker }) {
  const { t } = useTranslation();
  const text = (key: string, english: string, values = {}) =>
    t(`appSections.about.${key}`, { defaultValue: english, ...values });
  const version = shellStart()?.version;
  return (
    <div className="settings-section">
      <div className="about-banner">
        <WimDaxMark size={56} />
        <ProductWordmark />
        <p className="about-banner__version">
          {version ? text("version", "Version {{version}}", { version }) : text("versionUnknown", "unknown")}
        </p>
        <p>
          {t("appSections.hero.about.description", {
            defaultValue:
              "Local-first assistive dictation, refine, and listen — built around Whisper-family models, custom TTS engines, and system-level voice text entry.",
          })}
        </p>
        {updateChecker && <UpdateControl checker={updateChecker} />}
      </div>
      <CardGrid title={text("highlightsTitle", "What's inside")}>
        <div className="stat-tiles">
          {HIGHLIGHTS.map(([title, titleEnglish, detail, detailEnglish, tone]) => (
            <StatTile
              key={title}
              tone={tone}
              label={text(title, titleEnglish)}
              value=""
              hint={text(detail, detailEnglish)}
            />
          ))}
        </div>
      </CardGrid>
      <CardGrid title={text("comparisonTitle", "Wim Dax vs. cloud dictation")}>
        <div className="comparison">
          <table>
            <thead>
              <tr>
                <th>{text("comparisonFeature", "Feature")}</th>
                <th>{text("comparisonWimDax", "Wim Dax")}</th>
                <th>{text("comparisonCloud", "Cloud dictation")}</th>
              </tr>
            </thead>
            <tbody>
              {COMPARISON.map(([feature, ours, cloud]) => (
                <tr key={feature}>
                  <th scope="row">{feature}</th>
                  <td>{ours}</td>
                  <td>{cloud}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </CardGrid>
      <CardGrid title={text("stackTitle", "Built with")}>
        <div className="chips">
          {STACK.map(([key, english]) => (
            <span key={key} className="chip">
              {text(key, english)}
            </span>
          ))}
        </div>
      </CardGrid>
      <SettingsGroup title={t("appSections.groups.acknowledgments", { defaultValue: "Acknowledgments" })}>
        <p>
          {text(
            "summaryPrimary",
            "Wim Dax is built around local speech recognition, translation, and playback tooling including Whisper-family models, TTS engines, and system typing integrations.",
          )}
        </p>
        <p>
          {text(
            "summarySecondary",
            "The app combines local audio capture, AI cleanup, and history into one desktop workflow.",
          )}
        </p>
      </SettingsGroup>
    </div>
  );
}

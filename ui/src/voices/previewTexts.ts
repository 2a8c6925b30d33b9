// Texts spoken by a voice preview and the lines shown around it.
import type { VoiceModel } from "./voiceTypes";

const SAMPLE_TEXTS: Record<string, string> = {
  en: "After the rain, Mina laughed softly, then whispered, 'Wait - did you hear that?' The room grew quiet, warm, and full of wonder.",
  de: "Nach dem Regen lachte Mina leise und flüsterte: „Warte, hast du das gehört?“ Der Raum wurde still, warm und voller Staunen.",
  es: "Después de la lluvia, Mina rió suavemente y susurró: «Espera, ¿oíste eso?» La habitación quedó tranquila, cálida y llena de asombro.",
  fr: "Après la pluie, Mina rit doucement, puis murmura : « Attends, tu as entendu ? » La pièce devint calme, chaleureuse et pleine de merveille.",
  it: "Dopo la pioggia, Mina rise piano, poi sussurrò: «Aspetta, l'hai sentito?» La stanza diventò silenziosa, calda e piena di meraviglia.",
  ja: "雨上がりにミナはそっと笑い、それから「待って、今の聞こえた？」とささやきました。部屋は静かで、温かく、不思議な空気に満ちていました。",
  ko: "비가 그친 뒤, 미나는 부드럽게 웃고는 '잠깐, 방금 들었어?' 하고 속삭였습니다. 방 안은 조용하고 따뜻한 놀라움으로 가득했습니다.",
  nl: "Na de regen lachte Mina zacht en fluisterde: 'Wacht, hoorde je dat?' De kamer werd stil, warm en vol verwondering.",
  pt: "Depois da chuva, Mina riu baixinho e sussurrou: 'Espera, você ouviu isso?' A sala ficou calma, quente e cheia de encanto.",
  zh: "雨后，米娜轻轻笑了笑，然后低声说：“等等，你听见了吗？”房间安静下来，温暖而充满惊奇。",
};

export function previewSampleText(locale: string | null | undefined): string {
  const language = (locale ?? "").split(/[-_]/)[0].toLowerCase();
  return SAMPLE_TEXTS[language] ?? SAMPLE_TEXTS.en;
}

export function previewPreparingText(model: Pick<VoiceModel, "label" | "source_kind">): string {
  return model.source_kind === "runtime"
    ? `Getting ${model.label} ready for first preview…`
    : `Preparing ${model.label} preview…`;
}

const SELF_EXPLAINING = ["Speech runtime", "MLX speech", "MLX bridge"];

export function previewErrorText(
  error: unknown,
  model: Pick<VoiceModel, "label" | "source_kind" | "provider_id">,
  fallback = "Failed to preview voice preset",
): string {
  const message = error instanceof Error ? error.message : fallback;
  if (SELF_EXPLAINING.some((prefix) => message.startsWith(prefix))) return message;
  if (model.source_kind === "runtime") return `Preview failed while starting ${model.label}: ${message}`;
  if (model.provider_id.startsWith("mlx_")) return `MLX preview failed: ${message}`;
  return `Preview failed: ${message}`;
}

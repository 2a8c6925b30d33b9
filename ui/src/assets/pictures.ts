// Addresses of the onboarding and permission pictures in the built pages.

export const ONBOARDING_BACKGROUND = new URL("./pictures/onboarding-background.webp", import.meta.url).href;

export const PERMISSION_PICTURES = {
  accessibility: new URL("./pictures/accessibility.webp", import.meta.url).href,
  inputMonitoring: new URL("./pictures/input-monitoring.webp", import.meta.url).href,
  microphone: new URL("./pictures/microphone.webp", import.meta.url).href,
  screenContext: new URL("./pictures/screen-context.webp", import.meta.url).href,
} as const;

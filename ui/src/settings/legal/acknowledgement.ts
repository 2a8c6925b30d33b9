// The local acknowledgement of the legal page; storage failures only cost its persistence.
export const LEGAL_ACK_KEY = "wimdax.legalModelTermsAcknowledged.v1";

export function readAcknowledgement(): boolean {
  try {
    return localStorage.getItem(LEGAL_ACK_KEY) === "true";
  } catch {
    return false;
  }
}

export function writeAcknowledgement(acknowledged: boolean) {
  try {
    localStorage.setItem(LEGAL_ACK_KEY, String(acknowledged));
  } catch {
    // Kept in the page's memory for as long as it lives.
  }
}

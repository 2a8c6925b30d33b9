// The local acknowledgement of the legal page; storage failures only cost its persistence.
import { readStored, writeStored } from "../../utils/pageStorage";

export const LEGAL_ACK_KEY = "wimdax.legalModelTermsAcknowledged.v1";

export function readAcknowledgement(): boolean {
  return readStored(LEGAL_ACK_KEY) === "true";
}

export function writeAcknowledgement(acknowledged: boolean) {
  writeStored(LEGAL_ACK_KEY, String(acknowledged));
}

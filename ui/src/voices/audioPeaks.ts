// The bars of a row's own audio, read from its address.
import { peakBars } from "./audioBars";

/** Decodes the audio at `url` and returns its row bars. */
export async function audioPeaks(url: string): Promise<number[]> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`The audio could not be read (${response.status}).`);
  // One frame is enough: the context only decodes, it never renders.
  const context = new OfflineAudioContext(1, 1, 44_100);
  const decoded = await context.decodeAudioData(await response.arrayBuffer());
  return peakBars(decoded.getChannelData(0));
}

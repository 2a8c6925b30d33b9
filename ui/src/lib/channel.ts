// A stream of numbered messages for one handler, delivered strictly in number order: early
// arrivals wait for their turn, and the end message carries the number of the last one.

export interface ChannelMessage<T> {
  id: number;
  index: number;
  message?: T;
  end?: boolean;
}

export const CHANNEL_EVENT = "wim-dax-channel";

let nextChannelId = 1;

export class Channel<T = unknown> {
  readonly id = nextChannelId++;
  private next = 0;
  private held = new Map<number, T>();
  private last: number | undefined;
  private readonly listener = (raw: Event) => {
    const detail = (raw as CustomEvent<ChannelMessage<T>>).detail;
    if (detail?.id !== this.id) return;
    if (detail.end) this.end(detail.index);
    else this.receive(detail.index, detail.message as T);
  };

  constructor(private readonly handler: (message: T) => void) {
    window.addEventListener(CHANNEL_EVENT, this.listener);
  }

  receive(index: number, message: T) {
    if (index < this.next || this.closed()) return;
    this.held.set(index, message);
    while (this.held.has(this.next)) {
      const ready = this.held.get(this.next) as T;
      this.held.delete(this.next++);
      this.handler(ready);
    }
    this.closeWhenDone();
  }

  // `last` is the number of the final message; the channel closes once that one was delivered.
  end(last: number) {
    this.last = last;
    this.closeWhenDone();
  }

  closed() {
    return this.last !== undefined && this.next > this.last;
  }

  private closeWhenDone() {
    if (this.closed()) window.removeEventListener(CHANNEL_EVENT, this.listener);
  }

  toJSON() {
    return { channel: this.id };
  }
}

// The bridge's shapes, apart from the choice of transport so that each transport can use them.
export type Args = Record<string, unknown>;

// What the core sent with an event, as a subscription hands it on.
export interface EventMessage {
  event: string;
  payload: unknown;
}

export interface Transport {
  // Resolves to the command's data; rejects with the core's error value for a refusal and with
  // an Error when the bridge itself fails.
  invoke(cmd: string, args: Args): Promise<unknown>;
  // Resolves to the function that ends the subscription.
  subscribe(event: string, handler: (message: EventMessage) => void): Promise<() => void>;
}

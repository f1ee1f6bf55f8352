// The page's sound: one audio context with the player worklet (player_worklet.js), fed by a
// worker that renders (player_worker.js), and a second worker that renders whole WAV files, so
// that making a .wav never holds up what is playing.  Both workers load the library as the page
// starts, so that a press of play only has the first half second to render.

function startWorker() {
  const worker = new Worker(new URL('player_worker.js', import.meta.url), { type: 'module' });
  worker.sentBanks = new Set();
  return worker;
}

// Sends the bank `key` to `worker` unless it has it.
function sendBank(worker, key, bytes) {
  if (worker.sentBanks.has(key)) return;
  worker.postMessage({ bank: { key, bytes } });
  worker.sentBanks.add(key);
}

export class Sound {
  #player = startWorker();
  #renderer = startWorker();
  #context = null;
  #node = null;
  #making = null; // { sampleRate, made }: the context at that rate, made or in the making
  #renders = new Map(); // what each render asked for is waiting for, by its id
  #nextRender = 1;
  #listener = null; // what is told of the song playing

  constructor() {
    this.#renderer.addEventListener('message', (event) => {
      const { id, figures, bytes } = event.data;
      const waiting = this.#renders.get(id);
      if (waiting === undefined) return;
      this.#renders.delete(id);
      waiting({ ...figures, bytes: bytes ?? null });
    });
    this.#player.addEventListener('message', (event) => {
      if (event.data.error) this.#listener?.({ error: event.data.error });
    });
  }

  // The banks sent so far are of inputs no longer on the page.
  forgetBanks() {
    for (const worker of [this.#player, this.#renderer]) {
      worker.postMessage({ forget: true });
      worker.sentBanks.clear();
    }
  }

  // Gets ready to play at `sampleRate` with the banks given ({ key, bytes }): the audio context
  // and its worklet (suspended until play is pressed) and the banks in the worker, so that a
  // press of play has only the song's first half second left to make.
  async prepare(sampleRate, banks) {
    for (const { key, bytes } of banks) sendBank(this.#player, key, bytes);
    await this.#output(sampleRate);
  }

  // Plays `song` with the bank `bankKey` (`bankBytes`) and `options`, at options.sampleRate where
  // the browser plays that rate; `listen` hears { played, sampleRate, peak, dry, ended } as it
  // plays, or { error }.  Whatever was playing stops.
  async play(song, bankKey, bankBytes, options, listen) {
    this.stop();
    this.#listener = listen;
    const { context, node } = await this.#output(options.sampleRate);
    if (this.#listener !== listen) return; // stopped, or another song pressed, meanwhile
    const rate = context.sampleRate;
    const channel = new MessageChannel();
    node.port.onmessage = (event) => {
      if (this.#listener === listen) listen({ ...event.data, sampleRate: rate });
    };
    node.port.postMessage({ song: channel.port2 }, [channel.port2]);
    sendBank(this.#player, bankKey, bankBytes);
    this.#player.postMessage({ play: { song, bankKey, options: { ...options, sampleRate: rate }, port: channel.port1 } }, [channel.port1]);
    if (context.state !== 'running') await context.resume();
  }

  stop() {
    this.#listener = null;
    this.#player.postMessage({ stop: true });
    this.#node?.port.postMessage({ stopped: true });
  }

  // The WAV file of `song`, as the program renders it (with its `tags`): the library's result,
  // bytes and figures.
  render(song, bankKey, bankBytes, options, tags = null) {
    const id = this.#nextRender++;
    sendBank(this.#renderer, bankKey, bankBytes);
    return new Promise((resolve) => {
      this.#renders.set(id, resolve);
      this.#renderer.postMessage({ render: { id, song, bankKey, options, tags } });
    });
  }

  // The context at `sampleRate` (or the browser's own rate, where it plays no other) and its
  // worklet; made on the first press of play, as browsers let sound start only then.
  #output(sampleRate) {
    if (this.#making?.sampleRate !== sampleRate) this.#making = { sampleRate, made: this.#makeOutput(sampleRate) };
    return this.#making.made;
  }

  async #makeOutput(sampleRate) {
    this.#node?.disconnect();
    await this.#context?.close();
    let context;
    try {
      context = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    } catch {
      context = new AudioContext({ latencyHint: 'interactive' });
    }
    await context.audioWorklet.addModule(new URL('player_worklet.js', import.meta.url));
    const node = new AudioWorkletNode(context, 'brelvane-player', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    this.#context = context;
    this.#node = node;
    return { context, node };
  }
}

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
  if (key === null || worker.sentBanks.has(key)) return;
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
  #nextId = 1;
  #song = null; // { id, listen }: the song playing, and who hears of it
  #volume = 1;

  constructor() {
    this.#renderer.addEventListener('message', (event) => {
      const { id, figures, bytes } = event.data;
      const waiting = this.#renders.get(id);
      if (waiting === undefined) return;
      this.#renders.delete(id);
      waiting({ ...figures, bytes: bytes ?? null });
    });
    this.#player.addEventListener('message', (event) => {
      const { error, opened, scanned } = event.data;
      const song = this.#song;
      const about = error ?? opened ?? scanned;
      if (song === null || about === undefined || (about.id !== undefined && about.id !== song.id)) return;
      if (error) song.listen({ error: error.message });
      if (opened) song.listen({ length: opened.length });
      if (scanned) song.listen({ scanned: scanned.done });
    });
  }

  // The banks sent so far are of inputs no longer on the page.
  forgetBanks() {
    this.stop();
    for (const worker of [this.#player, this.#renderer]) {
      worker.postMessage({ forget: true });
      worker.sentBanks.clear();
    }
  }

  // Gets ready to play at `sampleRate` with the banks given ({ key, bytes }): the banks in the
  // player's worker, so that a press of play has only the song's first half second left to make.
  prepare(banks) {
    for (const { key, bytes } of banks) sendBank(this.#player, key, bytes);
  }

  // Plays `song` with the bank `bank` ({ key, bytes }; key null: the built-in bank) and
  // `options`, from frame `from`, with the channels `muted` silent, at options.sampleRate where
  // the browser plays that rate; `listen` hears { frame, sampleRate, peak, dry, ended } as it
  // plays, { length } once it is open, { scanned } as it looks ahead, or { error }.  Whatever
  // was playing stops.  Returns the song's id.
  async play(song, bank, options, listen, { from = 0, muted = 0 } = {}) {
    this.stop();
    const id = this.#nextId++;
    const current = { id, listen };
    this.#song = current;
    const { context, node } = await this.#output(options.sampleRate);
    if (this.#song !== current) return id; // stopped, or another song pressed, meanwhile
    const rate = context.sampleRate;
    const channel = new MessageChannel();
    node.port.onmessage = (event) => {
      if (this.#song === current && !('volume' in event.data)) listen({ ...event.data, sampleRate: rate });
    };
    node.port.postMessage({ song: channel.port2, paused: false, volume: this.#volume }, [channel.port2]);
    sendBank(this.#player, bank.key, bank.bytes);
    this.#player.postMessage({ play: { id, song, bankKey: bank.key, options: { ...options, sampleRate: rate }, port: channel.port1, from, muted } }, [channel.port1]);
    if (context.state !== 'running') await context.resume();
    return id;
  }

  // The song playing to `frame`.
  seek(frame) {
    if (this.#song !== null) this.#player.postMessage({ seek: { id: this.#song.id, frame } });
  }

  // The channels `muted` silent from `frame` (the frame being heard) on.
  mute(muted, frame) {
    if (this.#song !== null) this.#player.postMessage({ mute: { id: this.#song.id, channels: muted, frame } });
  }

  pause(paused) {
    this.#node?.port.postMessage({ paused });
  }

  setVolume(volume) {
    this.#volume = volume;
    this.#node?.port.postMessage({ volume });
  }

  stop() {
    this.#song = null;
    this.#player.postMessage({ stop: true });
    this.#node?.port.postMessage({ stopped: true });
  }

  // The WAV file of `song`, as the program renders it (with its `tags`, as the run gives them):
  // the library's result, bytes and figures.
  render(song, bank, options, tags = null) {
    const id = this.#nextId++;
    sendBank(this.#renderer, bank.key, bank.bytes);
    return new Promise((resolve) => {
      this.#renders.set(id, resolve);
      this.#renderer.postMessage({ render: { id, song, bankKey: bank.key, options, tags } });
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

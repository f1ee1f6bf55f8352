// The page's audio worklet: plays the chunks of frames the player worker sends through the port
// of the song, tells the worker what it played (so that it renders on) and the page where it is
// (so that the position moves across the piano roll), and when the song is over.
const reportFrames = 2048; // the page hears where the song is about 20 times a second

class BrelvanePlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.worker = null;
    this.reset();
    this.port.onmessage = (event) => {
      this.worker?.close();
      this.reset();
      if (!event.data.song) return; // stopped
      this.worker = event.data.song;
      this.worker.onmessage = (chunk) => {
        if (chunk.data.end) this.ended = true;
        else this.chunks.push(chunk.data);
      };
    };
  }

  reset() {
    this.worker = null;
    this.chunks = [];
    this.at = 0; // in the first chunk
    this.ended = false; // the worker sent the song's last frames
    this.played = 0; // frames played of the song
    this.dry = 0; // quanta after the first frames that lacked some
    this.peak = 0; // the loudest sample played so far
    this.sinceReport = 0;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (this.worker === null) return true;
    let written = 0;
    while (written < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const count = Math.min(left.length - written, chunk.left.length - this.at);
      for (let i = 0; i < count; ++i) {
        const l = chunk.left[this.at + i];
        const r = chunk.right[this.at + i];
        left[written + i] = l;
        right[written + i] = r;
        this.peak = Math.max(this.peak, Math.abs(l), Math.abs(r));
      }
      written += count;
      this.at += count;
      if (this.at === chunk.left.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    const first = this.played === 0 && written > 0;
    if (this.played > 0 && written < left.length && !this.ended) ++this.dry;
    if (written > 0) {
      this.played += written;
      this.worker.postMessage({ played: written });
    }
    this.sinceReport += left.length;
    const over = this.ended && this.chunks.length === 0;
    if (first || over || this.sinceReport >= reportFrames) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, peak: this.peak, dry: this.dry, ended: over });
      if (over) {
        this.worker.close();
        this.reset();
      }
    }
    return true;
  }
}

registerProcessor('brelvane-player', BrelvanePlayer);

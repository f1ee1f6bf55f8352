// The page's audio worklet: plays the chunks of frames that the player worker sends through the
// port of the song (each chunk says the frame of the song it starts at), at the volume asked
// for, and tells the worker what it played (so that it renders on) and the page where the song
// is (the frame being heard, exact from the player's own count), how loud it was, whether it
// ran dry, and when the song is over.  A seek flushes what is queued: the chunks that follow
// start at the frame sought.  Each report also gives the first samples heard of the last block
// and the frame they are, so that what is heard can be compared with the song's frames.
const reportFrames = 2048; // the page hears where the song is about 20 times a second
const heardSamples = 16;

class BrelvanePlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.worker = null;
    this.volume = 1;
    this.paused = false;
    this.reset();
    this.port.onmessage = (event) => {
      const message = event.data;
      if ('volume' in message) this.volume = message.volume;
      if ('paused' in message) this.paused = message.paused;
      if (!message.song && !message.stopped) return;
      this.worker?.close();
      this.reset();
      if (!message.song) return; // stopped
      this.worker = message.song;
      this.worker.onmessage = (chunk) => this.take(chunk.data);
    };
  }

  reset() {
    this.worker = null;
    this.chunks = [];
    this.at = 0; // in the first chunk
    this.frame = 0; // of the song, being heard
    this.ended = false; // the worker sent the song's last frames
    this.started = false;
    this.dry = 0; // quanta after the first frames that lacked some
    this.peak = 0; // the loudest sample played since the last report
    this.sinceReport = 0;
    this.seeking = false;
    this.heard = null;
  }

  take(data) {
    if (data.flush) {
      // A seek: what was queued is of the old place.
      this.chunks = [];
      this.at = 0;
      this.ended = false;
      this.frame = data.flush.at;
      this.seeking = true;
      this.report(false);
      return;
    }
    if (data.end) this.ended = true;
    else this.chunks.push(data);
  }

  report(over) {
    this.port.postMessage({ frame: this.frame, peak: this.peak, dry: this.dry, ended: over, seeking: this.seeking, heard: this.heard });
    this.peak = 0;
    this.sinceReport = 0;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (this.worker === null || this.paused) return true;
    let written = 0;
    const blockStart = this.chunks.length > 0 ? (this.at === 0 ? this.chunks[0].start : this.frame) : null;
    while (written < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      if (this.at === 0) this.frame = chunk.start;
      const count = Math.min(left.length - written, chunk.left.length - this.at);
      const volume = this.volume;
      for (let i = 0; i < count; ++i) {
        const l = chunk.left[this.at + i] * volume;
        const r = chunk.right[this.at + i] * volume;
        left[written + i] = l;
        right[written + i] = r;
        this.peak = Math.max(this.peak, Math.abs(l), Math.abs(r));
      }
      written += count;
      this.at += count;
      this.frame += count;
      if (this.at === chunk.left.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    const first = !this.started && written > 0;
    if (this.started && written < left.length && !this.ended && !this.seeking) ++this.dry;
    if (written >= heardSamples) this.heard = { frame: blockStart, left: Array.from(left.subarray(0, heardSamples)) };
    if (written > 0) {
      this.started = true;
      this.seeking = false;
      this.worker.postMessage({ played: written });
    }
    this.sinceReport += left.length;
    const over = this.ended && this.chunks.length === 0;
    if (first || over || this.sinceReport >= reportFrames) {
      this.report(over);
      if (over) {
        this.worker.close();
        this.reset();
      }
    }
    return true;
  }
}

registerProcessor('brelvane-player', BrelvanePlayer);

// A program that uses the package as its declarations describe it: it must type-check under
// strict rules, and each line marked @ts-expect-error must be refused.
import { load } from '../../dist/index.js';
import type { ConversionOptions, ConversionResult, LumpFailure, Run, RunLine, WadMusic } from '../../dist/index.js';

async function main(mus: Uint8Array, wad: Uint8Array): Promise<number> {
  const brelvane = await load({ wasm: new URL('file:///brelvane.wasm') });
  const options: ConversionOptions = {
    ticksPerQuarter: 480,
    trackBufferKb: 128,
    runningStatus: false,
    tickRate: 140,
    loop: true,
    format0: false,
    setupChannels: true,
  };
  const result: ConversionResult = brelvane.convert(mus, options);
  if (result.ok && result.bytes !== null) {
    const size: number = result.bytes.length + result.elapsedTicks + result.droppedControllers[7];
    const truncated: boolean = result.truncated;
    if (truncated) return size;
  }
  const text: string = `${result.statusName}: ${result.statusMessage} ${result.errorDetail} ${result.errorOffset}`;
  const music: WadMusic[] = brelvane.listWadMusic(wad).music;
  const open = brelvane.openWad(wad);
  for (const lump of open.music) {
    if (lump.kind === brelvane.InputKind.Mus) open.convert(lump.index, { loop: true });
  }
  const failures: LumpFailure[] = open.rewrite().failures;
  open.close();
  const corrupted: number = brelvane.Status.Corrupted;
  const defaults: Required<ConversionOptions> = brelvane.defaultOptions();
  const run: Run = brelvane.run([{ name: 'song.mus', bytes: mus }, { name: 'a.mus', bytes: mus, folder: 'music' }], options, { rewriteWads: true });
  const lines: RunLine[] = run.items.flatMap((item) => item.lines);
  const paths: string[] = run.items.flatMap((item) => item.outputs.map((output) => `${output.path} ${output.bytes.length} ${output.statusName}`));
  const highest: number = brelvane.optionLimits().highest.tickRate;
  const flags: string[] = brelvane.options.filter((option) => option.page !== null && option.kind === 'flag').map((option) => `${option.word} ${option.key ?? ''}`);
  const bank = run.items[0].outputs[0];
  const sound: string = bank.soundPath;
  const from: Uint8Array = mus.subarray(bank.source.offset, bank.source.offset + bank.source.size);
  const wav: ConversionResult = brelvane.render(from, wad, { sampleRate: 49716, opl2: true, loop: true });
  const vgm: ConversionResult = brelvane.render(mus, wad, {}, { format: 'vgm', title: 'song' });
  const voices: number = wav.mostVoices + wav.notesCut + wav.clippedSamples + vgm.frames;
  if (!brelvane.checkBank(wad).ok) return voices;
  const player = brelvane.openPlayer(mus, wad, { loop: true });
  const samples: Int16Array = player.read(1024);
  const reached: number = player.seek(player.length / 2) + player.position;
  if (!player.scan(44100)) player.mute(1 << 15);
  player.restart();
  const read = brelvane.openBank(wad);
  brelvane.openPlayer(mus, read).close();
  read.close();
  const notes = brelvane.songNotes(mus, { tickRate: 140 });
  const drums: number = notes.notes.filter((note) => note.percussion).length + notes.seconds + reached;
  brelvane.render(mus).frames;
  const played: number = player.figures().frames;
  player.close();
  const check = brelvane.check(wad, wad, { tickRate: 140 }, { label: 'game.wad' });
  const said: string[] = check.songs.flatMap((song) => song.findings.filter((finding) => finding.matters).map((finding) => finding.text));
  if (check.songs.some((song) => song.findings.some((finding) => finding.kind === brelvane.CheckKind.VoicesOpl2))) return said.length;
  // @ts-expect-error a render is a WAV or a VGM file
  brelvane.render(mus, wad, {}, { format: 'mp3' });
  // @ts-expect-error an input has a name
  brelvane.run([{ bytes: mus }]);
  // @ts-expect-error a line's tone is one of three
  const tone: 'loud' = lines[0].tone;
  // @ts-expect-error the input is bytes, not text
  brelvane.convert('MUS');
  // @ts-expect-error there is no option of that name
  brelvane.convert(mus, { tickrate: 70 });
  // @ts-expect-error a flag is a boolean
  brelvane.convert(mus, { loop: 1 });
  // @ts-expect-error bytes may be null on failure
  result.bytes.length;
  return text.length + music.length + failures.length + corrupted + defaults.tickRate + brelvane.layouts.result.size + paths.length + highest + tone.length + sound.length + samples.length + played + flags.length;
}

export { main };

// The board's I2S output plays in the page: with the sound switched on,
// what the synthesizer plays arrives as it plays and is scheduled in the
// page's audio context; the take then appears in the list and comes back
// as a WAV file holding every frame the bench recorded.
import { check, ctl, openPage, run, until, waitForText } from "./common.mjs";

const CODE = `import board, synthio, time
input("ready? ")
i2s = board.I2SOUT()
s = synthio.Synthesizer(sample_rate=16000, channel_count=2)
s.press((60, 64, 67))
i2s.play(s)
time.sleep(1)
i2s.stop()
print("played")
`;

await run(async (browser, startBoard) => {
  const b = await startBoard({ files: { "code.py": CODE, "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" } });
  const page = await openPage(browser, b);
  await waitForText(page, "ready? ");
  await page.click("#sound");
  await until(() => page.evaluate(() => document.getElementById("sound").getAttribute("aria-pressed") === "true"),
    "the sound switched on");
  await page.click("#terminal");
  await page.keyboard.press("Enter");
  await waitForText(page, "played");

  const status = ctl(b, "audio", "status");
  const frames = Number(/16000 Hz 16-bit 2 ch, (\d+) frames/.exec(status)?.[1]);
  check(frames > 8000, "the bench's take: " + status);
  await until(() => page.evaluate((n) => window.board.audioFrames === n, frames), "every frame played in the page");
  await until(() => page.evaluate(() => window.board.takes.length === 1 && window.board.takes[0].rate === 16000),
    "the take in the list");
  const wav = await page.evaluate(async () => {
    const r = await window.boardAsk("wav 0");
    return r.ok ? { head: String.fromCharCode(...r.data.slice(0, 4)), size: r.data.length } : r.text;
  });
  check(wav.head === "RIFF" && wav.size === 44 + frames * 4, "the WAV file: " + JSON.stringify(wav));
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});

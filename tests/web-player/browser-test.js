// The web player in a real browser: serves examples/web-player from
// 127.0.0.1, opens the demo's drive in headless Chromium (Debian's, driven
// through its DevTools protocol), plays and steps the walk animation, and
// compares the canvas's pixels with the native library's rendering of the
// same frames, byte for byte, and the walking sprite's pixels with the
// demo's own PNG of the frame. Damaged drives and entries must show their
// error text on the page. Prints the time from the page's start to the
// first frame drawn.
//
//   node browser-test.js SERVE_DIR REFERENCE_DIR
//
// SERVE_DIR holds index.html, pallas-web.js, pallas-web.wasm, demo.drv and
// the damaged drives; REFERENCE_DIR holds NAME_F_sS.rgba, the RGBA bytes
// that web-player-frame draws of frame F at scale S (walk: hero.anm), and
// the demo's hero.anm, hero_F.pli and frame_F.png. Node has no WebSocket
// client of its own in every version Debian ships, so a minimal one is here.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const os = require("os");
const crypto = require("crypto");
const { spawn } = require("child_process");

const [serveDir, referenceDir] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
}

// A static server for one folder, on 127.0.0.1 and a free port.
function serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((req, res) => {
    const name = path.join(dir, path.normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!name.startsWith(dir) || !fs.existsSync(name) || !fs.statSync(name).isFile()) {
      res.writeHead(404);
      res.end("not found");
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream", "Cache-Control": "no-store" });
    fs.createReadStream(name).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// A WebSocket client: text frames, masked as a client must, unmasked from the server.
class Socket {
  constructor(socket, head) {
    this.socket = socket;
    this.buffer = head && head.length ? Buffer.from(head) : Buffer.alloc(0);
    this.parts = [];
    this.onmessage = () => {};
    socket.on("data", (data) => { this.buffer = Buffer.concat([this.buffer, data]); this.parse(); });
    if (this.buffer.length) setImmediate(() => this.parse());
  }
  static connect(url) {
    const u = new URL(url);
    return new Promise((resolve, reject) => {
      const req = http.request({
        host: u.hostname, port: u.port, path: u.pathname,
        headers: { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
                   "Sec-WebSocket-Key": crypto.randomBytes(16).toString("base64") },
      });
      req.on("upgrade", (res, socket, head) => resolve(new Socket(socket, head)));
      req.on("response", (res) => reject(new Error("no WebSocket upgrade: " + res.statusCode)));
      req.on("error", reject);
      req.end();
    });
  }
  parse() {
    for (;;) {
      const b = this.buffer;
      if (b.length < 2) return;
      let length = b[1] & 0x7f, at = 2;
      if (length === 126) { if (b.length < 4) return; length = b.readUInt16BE(2); at = 4; }
      else if (length === 127) { if (b.length < 10) return; length = Number(b.readBigUInt64BE(2)); at = 10; }
      if (b[1] & 0x80) at += 4;  // servers do not mask, but skip a mask if one comes
      if (b.length < at + length) return;
      const opcode = b[0] & 0x0f, fin = (b[0] & 0x80) !== 0;
      const payload = b.subarray(at, at + length);
      this.buffer = b.subarray(at + length);
      if (opcode === 0x8) { this.socket.end(); return; }
      if (opcode === 0x1 || opcode === 0x0) {
        this.parts.push(Buffer.from(payload));
        if (fin) { const text = Buffer.concat(this.parts).toString("utf8"); this.parts = []; this.onmessage(text); }
      }
    }
  }
  send(text) {
    const payload = Buffer.from(text, "utf8");
    const n = payload.length;
    const header = n < 126 ? Buffer.from([0x81, 0x80 | n])
      : n < 65536 ? Buffer.from([0x81, 0x80 | 126, n >> 8, n & 0xff])
      : Buffer.concat([Buffer.from([0x81, 0x80 | 127]), (() => { const l = Buffer.alloc(8); l.writeBigUInt64BE(BigInt(n)); return l; })()]);
    const mask = crypto.randomBytes(4);
    const masked = Buffer.alloc(n);
    for (let i = 0; i < n; ++i) masked[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([header, mask, masked]));
  }
  close() { this.socket.destroy(); }
}

// The DevTools protocol over one page's socket.
class Page {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.waiting = new Map();
    this.console = [];
    socket.onmessage = (text) => {
      const m = JSON.parse(text);
      if (m.id && this.waiting.has(m.id)) {
        const { resolve, reject } = this.waiting.get(m.id);
        this.waiting.delete(m.id);
        if (m.error) reject(new Error(m.error.message)); else resolve(m.result);
      } else if (m.method === "Runtime.consoleAPICalled") {
        this.console.push(m.params.args.map((a) => a.value).join(" "));
      }
    };
  }
  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error("page: " + r.exceptionDetails.text + " " + expression);
    return r.result.value;
  }
  async waitFor(expression, what, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const value = await this.eval(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error("timed out waiting for " + what);
      await new Promise((r) => setTimeout(r, 10));
    }
  }
  async open(url) {
    await this.send("Page.navigate", { url });
    return this.waitFor(`document.readyState === "complete" && ["ready", "error"].includes(document.body.dataset.state) && document.body.dataset.state`, url);
  }
}

async function startChromium(profile) {
  const browser = spawn(chromium, [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--user-data-dir=" + profile, "--remote-debugging-port=0", "--window-size=1000,700", "about:blank",
  ], { stdio: ["ignore", "ignore", "pipe"] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Chromium did not start:\n" + text)), 30000);
    browser.stderr.on("data", (d) => {
      text += d;
      const m = /DevTools listening on (ws:\/\/[^\s]+)/.exec(text);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    browser.on("exit", (code) => reject(new Error("Chromium ended (" + code + "):\n" + text)));
  });
  const port = new URL(endpoint).port;
  const list = await new Promise((resolve, reject) => {
    http.get(`http://127.0.0.1:${port}/json/list`, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve(JSON.parse(body)));
    }).on("error", reject);
  });
  const target = list.find((t) => t.type === "page");
  const page = new Page(await Socket.connect(target.webSocketDebuggerUrl));
  await page.send("Runtime.enable");
  await page.send("Page.enable");
  const exited = new Promise((resolve) => browser.on("exit", resolve));
  // Closing through the protocol lets every helper process of the browser end
  // before its profile folder is removed.
  const close = async () => {
    try {
      const control = new Page(await Socket.connect(endpoint));
      control.send("Browser.close").catch(() => {});
    } catch (e) {
      browser.kill();
    }
    const timer = setTimeout(() => browser.kill("SIGKILL"), 10000);
    await exited;
    clearTimeout(timer);
  };
  return { page, close };
}

// The RGBA pixels of a PNG of 8-bit RGB or RGBA, not interlaced, as the
// pallas tool writes them.
function readPng(file) {
  const b = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < b.length) {
    const length = b.readUInt32BE(at), type = b.toString("latin1", at + 4, at + 8), body = b.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 6 && body[9] !== 2) || body[12] !== 0) throw new Error(file + ": a PNG of another kind");
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = require("zlib").inflateSync(Buffer.concat(data));
  const stride = width * channels, rows = Buffer.alloc(stride * height), rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0, up = y ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
      const predictor = [0, a, up, (a + up) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? up : c][filter];
      rows[y * stride + x] = (line[x] + predictor) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      rows.copy(rgba, (y * width + x) * 4, y * stride + x * channels, y * stride + x * channels + 3);
      rgba[(y * width + x) * 4 + 3] = channels === 4 ? rows[y * stride + x * channels + 3] : 255;
    }
  }
  return { width, height, rgba };
}

// Which pixels of a 16-bit image file with uncompressed rows are not its
// colour key (0x00FF00 packed 5-6-5): those a keyed blit draws.
function opaquePixels(file) {
  const b = fs.readFileSync(file), h = 12;  // "PLIM", version, length; then the 40-byte header
  const width = b.readUInt16LE(h), height = b.readUInt16LE(h + 2), depth = b[h + 4], flags = b.readUInt32LE(h + 8);
  const xOffset = b.readUInt16LE(h + 24), yOffset = b.readUInt16LE(h + 26), key = b.readUInt32LE(h + 32);
  if (depth !== 16 || (flags & 1) === 0) throw new Error(file + ": not 16-bit rows");
  const key16 = (((key >> 16) & 0xff) >> 3 << 11) | (((key >> 8) & 0xff) >> 2 << 5) | ((key & 0xff) >> 3);
  const pitch = Math.floor((width * 16 + 31) / 32) * 4, pixels = [];
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      if (b.readUInt16LE(h + 40 + y * pitch + x * 2) !== key16) pixels.push([xOffset + x, yOffset + y]);
  return pixels;
}

// The walk frame on the canvas (scale 1) against the demo's own PNG of the
// same frame, where the demo's scene draws hero frame f at (40 + 12 f, 112):
// every pixel of the sprite must be the same.
async function compareWithDemo(page) {
  const canvas = await page.eval(readCanvas);
  const f = canvas.frame, pixels = Buffer.from(canvas.pixels, "base64");
  const demo = readPng(path.join(referenceDir, `frame_${f}.png`));
  const sprite = opaquePixels(path.join(referenceDir, `hero_${f}.pli`));
  let differ = 0;
  for (const [x, y] of sprite) {
    const at = (y * canvas.width + x) * 4, there = ((112 + y) * demo.width + 40 + 12 * f + x) * 4;
    if (pixels.compare(demo.rgba, there, there + 4, at, at + 4) !== 0) differ++;
  }
  check(sprite.length > 100 && differ === 0,
    `frame ${f}: the ${sprite.length} pixels of hero_${f}.pli equal the demo's frame_${f}.png (${differ} differ)`);
}

const readCanvas = `(() => {
  const c = document.getElementById("canvas");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let s = "";
  for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
  return { width: c.width, height: c.height, frame: Number(document.body.dataset.frame), pixels: btoa(s) };
})()`;

async function compareCanvas(page, scale, what, name = "walk") {
  const canvas = await page.eval(readCanvas);
  const reference = fs.readFileSync(path.join(referenceDir, `${name}_${canvas.frame}_s${scale}.rgba`));
  const pixels = Buffer.from(canvas.pixels, "base64");
  let differ = -1;
  for (let i = 0; i < Math.max(pixels.length, reference.length); ++i)
    if (pixels[i] !== reference[i]) { differ = i; break; }
  check(differ < 0 && canvas.width * canvas.height * 4 === reference.length,
    `${what}: frame ${canvas.frame} at scale ${scale}, ${canvas.width} x ${canvas.height}, equals the native rendering` +
    (differ < 0 ? "" : ` (first difference at byte ${differ})`));
  return canvas.frame;
}

async function main() {
  const server = await serve(path.resolve(serveDir));
  const base = `http://127.0.0.1:${server.address().port}/index.html`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "pallas-chromium-"));
  const { page, close } = await startChromium(profile);
  try {
    // Opening the drive and drawing the first frame, timed by the page.
    const started = Date.now();
    check(await page.open(`${base}?drive=demo.drv&entry=hero.anm&frame=0&paused&scale=1`) === "ready",
      "the demo's drive opens paused on hero.anm");
    const timing = await page.eval(`({ open: document.body.dataset.firstFrameMs, page: document.body.dataset.pageToFirstFrameMs })`);
    console.log(`time, first load: fetch and open demo.drv, bind hero.anm and draw its first frame ${timing.open} ms; ` +
      `from the page's start ${timing.page} ms; navigation to ready as the test saw it ${Date.now() - started} ms`);
    const listed = await page.eval(`[...document.querySelectorAll("#entries tr.entry")].map((r) => r.cells[4].textContent + " " + r.cells[1].textContent)`);
    check(listed.includes("hero.anm " + fs.statSync(path.join(referenceDir, "hero.anm")).size),
      `the entry list names hero.anm with its size (${listed.length} entries)`);
    check(await compareCanvas(page, 1, "opened paused") === 0, "the address's frame 0 is shown");

    // Step to a given frame.
    await page.eval(`document.getElementById("step").click(); document.getElementById("step").click()`);
    check(await compareCanvas(page, 1, "stepped twice") === 2, "two steps show frame 2");
    await compareWithDemo(page);

    // Play, let the clock reach frame 3, pause there.
    await page.eval(`document.getElementById("play").click()`);
    await page.waitFor(`document.body.dataset.frame === "3"`, "frame 3 while playing", 10000);
    await page.eval(`document.getElementById("play").click()`);
    await compareCanvas(page, 1, "played, then paused");
    await compareWithDemo(page);
    check(/frame=\d+&paused/.test(await page.eval("location.search")), "the address names the paused frame");

    // A linked view at another scale, reproduced from its address.
    check(await page.open(`${base}?drive=demo.drv&entry=hero.anm&frame=3&paused&scale=3`) === "ready", "a linked view opens");
    check(await compareCanvas(page, 3, "linked view") === 3, "the linked view shows frame 3");

    // An image entry, placed by its trim offsets on the checkerboard,
    // without and with the trim rectangle.
    check(await page.open(`${base}?drive=demo.drv&entry=hero_1.pli&scale=2`) === "ready", "an image entry opens");
    await page.eval(`document.getElementById("trim").click()`);
    await compareCanvas(page, 2, "hero_1.pli without its trim rectangle", "hero_1");
    await page.eval(`document.getElementById("trim").click()`);
    const outlined = Buffer.from((await page.eval(readCanvas)).pixels, "base64");
    const plain = fs.readFileSync(path.join(referenceDir, "hero_1_0_s2.rgba"));
    check(outlined.length === plain.length && !outlined.equals(plain), "the trim rectangle is drawn when asked for");

    // Damaged input is reported on the page.
    const cases = [
      ["damaged.drv", "hero.anm", /damaged\.drv: The file is not a data drive, or a damaged one: its directory .* runs past the end/],
      ["not-a-drive.drv", "", /not-a-drive\.drv: The file is not a data drive, or a damaged one: it does not start with the signature DDRV/],
      ["damaged-entry.drv", "broken.pli", /broken\.pli is a damaged image: /],
      ["missing.drv", "", /missing\.drv: cannot be fetched \(404/],
    ];
    for (const [drive, entry, expected] of cases) {
      const result = await page.open(`${base}?drive=${drive}` + (entry ? `&entry=${entry}` : ""));
      const text = await page.eval(`document.getElementById("error").textContent`);
      const visible = await page.eval(`getComputedStyle(document.getElementById("error")).display !== "none"`);
      check(result === "error" && expected.test(text) && visible, `${drive}${entry ? ">" + entry : ""} shows "${text}"`);
    }
    // The time to the first frame, five more loads (the browser's cache is off for this server).
    const times = [];
    for (let i = 0; i < 5; ++i) {
      await page.open(`${base}?drive=demo.drv&entry=hero.anm&frame=0&paused`);
      times.push(await page.eval(`[Number(document.body.dataset.firstFrameMs), Number(document.body.dataset.pageToFirstFrameMs)]`));
    }
    const median = (k) => times.map((t) => t[k]).sort((a, b) => a - b)[2].toFixed(1);
    console.log(`time, median of 5 loads: open demo.drv and draw the first frame ${median(0)} ms, from the page's start ${median(1)} ms`);
  } finally {
    page.socket.close();
    await close();
    server.close();
    // Chromium's helper processes may still be writing its profile for a moment.
    try { fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }); }
    catch (e) { console.log("note: the browser profile " + profile + " stays: " + e.message); }
  }
  if (failures) { console.log(`web player: ${failures} checks FAILED`); process.exit(1); }
  console.log("web player: every check passed");
}

main().catch((e) => { console.error("web player test: " + (e && e.stack || e)); process.exit(1); });

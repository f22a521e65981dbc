#!/usr/bin/env python3
"""The page's play control in headless Chromium, its time run on virtually.

  page_play_check.py STATS CHROMIUM WORKDIR

A short log is typed here byte by byte; its page gets a probe script after its own, which
plays it at 50x to the end, plays it once more and pauses it part way. The control must then
say what pressing it would do: Play, not pressed, once the replay has stopped; and space on the
slider plays it.
"""

import html
import json
import os
import struct
import subprocess
import sys

PROBE = """<script>
(function () {
  var play = document.getElementById('replay-play');
  var slider = document.getElementById('replay-slider');
  document.getElementById('replay-speed').value = '50';
  var seen = [];
  function state(when) {
    seen.push({when: when, position: Number(slider.value), max: Number(slider.max),
               text: play.textContent, label: play.getAttribute('aria-label'),
               pressed: play.getAttribute('aria-pressed')});
  }
  play.click();
  state('playing');
  setTimeout(function () {
    state('ended');
    play.click();
    state('again');
    setTimeout(function () {
      play.click();
      state('paused');
      // After a seek the focus is on the slider, and space plays from there as well.
      slider.focus();
      slider.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', bubbles: true, cancelable: true}));
      state('space on the slider');
      var out = document.createElement('pre');
      out.id = 'probe-result';
      out.textContent = JSON.stringify(seen);
      document.body.appendChild(out);
    }, 150);
  }, 20000);
}());
</script>"""


def typed_log():
    creator = b"play"
    log = struct.pack("<HHHHIH", 3, 4, 1996, 0, 500000, len(creator)) + creator
    ticks = 500000
    for c in b"one two three four five six seven":
        log += struct.pack("<IHHH", ticks, 0, 0, 0x1E00 | c) + bytes(4)
        ticks += 9  # half a second: 50x plays one in 10 ms
    return log


def main():
    stats, chromium, work = sys.argv[1:4]
    if not os.path.exists(chromium):
        print(f"skipped: no Chromium here ({chromium}); tools/install-deps browser installs it")
        return 77
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "play.log")
    with open(log, "wb") as f:
        f.write(typed_log())
    page = os.path.join(work, "play.html")
    subprocess.run([stats, "--html", page, log], check=True)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    probed = os.path.join(work, "probed.html")
    with open(probed, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", PROBE + "</body>"))
    dom = subprocess.run(
        [chromium, "--headless", "--disable-gpu", "--no-sandbox", "--virtual-time-budget=60000",
         "--user-data-dir=" + os.path.join(work, "profile"), "--dump-dom",
         "file://" + os.path.abspath(probed)],
        capture_output=True, text=True, timeout=120).stdout
    start = dom.find('<pre id="probe-result">')
    if start < 0:
        print("the probe wrote no result")
        return 1
    start += len('<pre id="probe-result">')
    seen = {s["when"]: s for s in json.loads(html.unescape(dom[start:dom.find("</pre>", start)]))}
    keystrokes = 33
    expected = {
        "playing": (None, "Pause", "Pause the replay", "true"),
        "ended": (keystrokes, "Play", "Play the replay", "false"),
        "again": (0, "Pause", "Pause the replay", "true"),
        "paused": (None, "Play", "Play the replay", "false"),
        "space on the slider": (None, "Pause", "Pause the replay", "true"),
    }
    failed = False
    for when, (position, shown, label, pressed) in expected.items():
        s = seen[when]
        got = (s["position"] if position is not None else None, s["text"], s["label"], s["pressed"])
        if got != (position, shown, label, pressed) or s["max"] != keystrokes:
            print(f"{when}: {s}, expected position {position}, {shown!r}, {label!r}, pressed {pressed}")
            failed = True
    if not 0 < seen["paused"]["position"] < keystrokes:
        print(f"paused at {seen['paused']['position']}, not part way")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

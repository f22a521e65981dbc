// The replay: the program wrote each keystroke as a primitive edit (insert a character at an
// offset, remove one, set the cursor), and this only applies them, forward and backward. The
// edits' stream is decoded once at load; a snapshot of the text is kept every 4096 keystrokes
// on that first pass, so a seek costs at most the edits from the nearest snapshot. A long text
// would make those snapshots take hundreds of megabytes, so past 4 million characters in all
// every other one goes and the spacing doubles.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('replay-data').textContent);
  if (!data.replay) {
    return;
  }
  var snapshotEvery = 4096;
  var n = data.keystrokes;
  var ticksPerSecond = data.ticksPerSecond;

  // Each number is base-32 digits, least significant first; a digit of 32 or more has another after it.
  var alphabet = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_';
  var digit = new Int8Array(128);
  for (var d = 0; d < 64; d++) {
    digit[alphabet.charCodeAt(d)] = d;
  }
  var stream = data.edits;
  var at = 0;
  function nextNumber() {
    var value = 0;
    var scale = 1;
    var c;
    do {
      c = digit[stream.charCodeAt(at++)];
      value += (c % 32) * scale;
      scale *= 32;
    } while (c >= 32);
    return value;
  }

  // Kinds: 0 nothing, 1 insert, 2 remove, 3 set the cursor.
  var kind = new Uint8Array(n);
  var offset = new Int32Array(n);
  var code = new Uint16Array(n);
  var cursorAt = new Int32Array(n + 1);
  var interval = new Float64Array(n);
  var elapsed = new Float64Array(n + 1);
  var cursor = 0;
  var total = 0;
  for (var i = 0; i < n; i++) {
    var head = nextNumber();
    var k = head % 4;
    var z = (head - k) / 4;
    kind[i] = k;
    offset[i] = cursor + (z % 2 === 1 ? -(z + 1) / 2 : z / 2);
    if (k === 1 || k === 2) {
      code[i] = data.cp437.charCodeAt(nextNumber());
    }
    interval[i] = nextNumber();
    total += interval[i];
    elapsed[i + 1] = total;
    if (k !== 0) {
      cursor = k === 1 ? offset[i] + 1 : offset[i];
    }
    cursorAt[i + 1] = cursor;
  }

  // The text as a gap buffer: edits near each other cost little.
  var buffer = new Uint16Array(1024);
  var gapStart = 0;
  var gapEnd = buffer.length;
  function moveGap(to) {
    var count;
    if (to < gapStart) {
      count = gapStart - to;
      buffer.copyWithin(gapEnd - count, to, gapStart);
      gapStart = to;
      gapEnd -= count;
    } else if (to > gapStart) {
      count = to - gapStart;
      buffer.copyWithin(gapStart, gapEnd, gapEnd + count);
      gapStart = to;
      gapEnd += count;
    }
  }
  function grow() {
    var tail = buffer.length - gapEnd;
    var bigger = new Uint16Array(2 * buffer.length);
    bigger.set(buffer.subarray(0, gapStart));
    bigger.set(buffer.subarray(gapEnd), bigger.length - tail);
    gapEnd = bigger.length - tail;
    buffer = bigger;
  }
  function insertAt(where, c) {
    if (gapStart === gapEnd) {
      grow();
    }
    moveGap(where);
    buffer[gapStart++] = c;
  }
  function removeAt(where) {
    moveGap(where);
    gapEnd++;
  }
  function stringOf(from, to) {
    var parts = [];
    for (var s = from; s < to; s += 8192) {
      parts.push(String.fromCharCode.apply(null, buffer.subarray(s, Math.min(to, s + 8192))));
    }
    return parts.join('');
  }
  function wholeText() {
    return stringOf(0, gapStart) + stringOf(gapEnd, buffer.length);
  }
  function loadText(text) {
    buffer = new Uint16Array(Math.max(1024, 2 * text.length));
    for (var c = 0; c < text.length; c++) {
      buffer[c] = text.charCodeAt(c);
    }
    gapStart = text.length;
    gapEnd = buffer.length;
  }

  var position = 0;
  function forward() {
    var e = position;
    if (kind[e] === 1) {
      insertAt(offset[e], code[e]);
    } else if (kind[e] === 2) {
      removeAt(offset[e]);
    }
    position++;
  }
  function backward() {
    var e = --position;
    if (kind[e] === 1) {
      removeAt(offset[e]);
    } else if (kind[e] === 2) {
      insertAt(offset[e], code[e]);
    }
  }

  // snapshots[k] is the text after k * snapshotEvery keystrokes.
  var snapshots = [''];
  var snapshotCharacters = 0;
  var snapshotBudget = 4 * 1024 * 1024;
  while (position < n) {
    forward();
    if (position % snapshotEvery === 0) {
      var snapshot = wholeText();
      snapshots.push(snapshot);
      snapshotCharacters += snapshot.length;
      if (snapshotCharacters > snapshotBudget) {
        var kept = [];
        snapshotCharacters = 0;
        for (var k = 0; k < snapshots.length; k += 2) {
          kept.push(snapshots[k]);
          snapshotCharacters += snapshots[k].length;
        }
        snapshots = kept;
        snapshotEvery *= 2;
      }
    }
  }
  function seek(target) {
    target = Math.max(0, Math.min(n, target));
    var nearest = Math.min(snapshots.length - 1, Math.round(target / snapshotEvery));
    if (Math.abs(target - nearest * snapshotEvery) < Math.abs(target - position)) {
      loadText(snapshots[nearest]);
      position = nearest * snapshotEvery;
    }
    while (position < target) {
      forward();
    }
    while (position > target) {
      backward();
    }
  }
  seek(0);

  function twoDigits(value) {
    return (value < 10 ? '0' : '') + value;
  }
  // As the program writes a tick count: HH:MM:SS.hh, the hundredths cut.
  function timeOfDay(ticks) {
    var seconds = ticks / ticksPerSecond;
    var whole = Math.floor(seconds);
    var hundredths = Math.floor((seconds - whole) * 100);
    return twoDigits(Math.floor(whole / 3600)) + ':' + twoDigits(Math.floor(whole % 3600 / 60)) + ':' +
      twoDigits(whole % 60) + '.' + twoDigits(hundredths);
  }
  function duration(ticks) {
    var tenths = Math.floor(ticks / ticksPerSecond * 10);
    var minutes = Math.floor(tenths / 600);
    var rest = tenths - minutes * 600;
    return minutes + ':' + twoDigits(Math.floor(rest / 10)) + '.' + (rest % 10);
  }

  var slider = document.getElementById('replay-slider');
  var play = document.getElementById('replay-play');
  var time = document.getElementById('replay-time');
  var elapsedShown = document.getElementById('replay-elapsed');
  var count = document.getElementById('replay-position');
  var speed = document.getElementById('replay-speed');
  var cut = document.getElementById('replay-cut');
  var shown = document.getElementById('replay-text');
  var before = document.createTextNode('');
  var mark = document.createElement('span');
  var after = document.createTextNode('');
  mark.className = 'replay-cursor';
  shown.textContent = '';
  shown.appendChild(before);
  shown.appendChild(mark);
  shown.appendChild(after);
  slider.max = String(n);

  var svgNs = 'http://www.w3.org/2000/svg';
  var graph = document.querySelector('.graph svg');
  var axis = data.axis;
  var marker = null;
  if (graph && axis[4] > 0) {
    marker = document.createElementNS(svgNs, 'line');
    marker.setAttribute('id', 'replay-marker');
    marker.setAttribute('y1', String(axis[2]));
    marker.setAttribute('y2', String(axis[3]));
    marker.setAttribute('stroke', '#d00000');
    marker.setAttribute('stroke-width', '2');
    graph.appendChild(marker);
  }

  function render() {
    var c = cursorAt[position];
    moveGap(c);
    before.data = stringOf(0, gapStart);
    after.data = stringOf(gapEnd, buffer.length);
    slider.value = String(position);
    var ticks = position === 0 ? data.startTicks : (data.firstTicks + elapsed[position]) % data.ticksPerDay;
    time.textContent = timeOfDay(ticks);
    elapsedShown.textContent = duration(elapsed[position]);
    count.textContent = position + ' of ' + n;
    if (marker) {
      var x = axis[0] + elapsed[position] / ticksPerSecond / 60 * (axis[1] - axis[0]) / axis[4];
      marker.setAttribute('x1', x.toFixed(1));
      marker.setAttribute('x2', x.toFixed(1));
    }
  }

  var timer = 0;
  var due = 0;
  var last = 0;
  function wait(next) {
    var ticks = interval[next];
    return cut.checked ? Math.min(ticks, data.pauseTicks) : ticks;
  }
  function setPlaying(on) {
    if (on === (timer !== 0)) {
      return;
    }
    if (on) {
      if (position >= n) {
        seek(0);
      }
      due = position < n ? wait(position) : 0;
      last = performance.now();
      timer = setTimeout(tick, 15);
    } else {
      clearTimeout(timer);
      timer = 0;
    }
    play.textContent = on ? 'Pause' : 'Play';
    play.setAttribute('aria-label', on ? 'Pause the replay' : 'Play the replay');
    play.setAttribute('aria-pressed', on ? 'true' : 'false');
    render();
  }
  function tick() {
    var now = performance.now();
    var budget = (now - last) / 1000 * ticksPerSecond * Number(speed.value);
    last = now;
    while (position < n && budget >= due) {
      budget -= due;
      forward();
      due = position < n ? wait(position) : 0;
    }
    due -= budget;
    render();
    if (position >= n) {
      // Stopped as by a press, so that the control says Play again.
      setPlaying(false);
      return;
    }
    timer = setTimeout(tick, 15);
  }
  function step(by) {
    setPlaying(false);
    seek(position + by);
    render();
  }

  play.addEventListener('click', function () { setPlaying(timer === 0); });
  document.getElementById('replay-back').addEventListener('click', function () { step(-1); });
  document.getElementById('replay-forward').addEventListener('click', function () { step(1); });
  slider.addEventListener('input', function () {
    setPlaying(false);
    seek(Number(slider.value));
    render();
  });
  document.addEventListener('keydown', function (event) {
    var target = event.target;
    var tag = target && target.tagName;
    // The slider keeps its own arrow keys, but has no use for space: it plays there too, as
    // after a seek it is where the focus is.
    if (tag === 'SELECT' || (tag === 'INPUT' && target !== cut && !(target === slider && event.key === ' '))) {
      return;
    }
    if (event.key === ' ' && tag !== 'BUTTON') {
      event.preventDefault();
      setPlaying(timer === 0);
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      step(event.key === 'ArrowLeft' ? -1 : 1);
    }
  });
  document.getElementById('replay').hidden = false;
  render();
}());

// The replay: the program wrote each keystroke as a primitive edit (insert a character at an
// offset, remove one, set the cursor, or remove several and insert several, as a paste, a
// replacement or text placed without keys does), and this only applies them, forward and backward. The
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

  // Kinds: 0 nothing, 1 insert, 2 remove, 3 set the cursor, 4 several characters' edit, which
  // comes as kind 0 with the offset's step plus one, then the removed and the inserted characters.
  var kind = new Uint8Array(n);
  var severalOf = new Int32Array(n);
  var removedTexts = [];
  var insertedTexts = [];
  function nextCharacters() {
    var count = nextNumber();
    var codes = [];
    for (var c = 0; c < count; c++) {
      codes.push(data.cp437.charCodeAt(nextNumber()));
    }
    return codes;
  }
  var offset = new Int32Array(n);
  var code = new Uint16Array(n);
  var cursorAt = new Int32Array(n + 1);
  var interval = new Float64Array(n);
  var eventOf = new Uint16Array(n);
  var elapsed = new Float64Array(n + 1);
  var cursor = 0;
  var total = 0;
  for (var i = 0; i < n; i++) {
    var head = nextNumber();
    var k = head % 4;
    var z = (head - k) / 4;
    if (k === 0 && z > 0) {
      k = 4;
      z -= 1;
    }
    kind[i] = k;
    offset[i] = cursor + (z % 2 === 1 ? -(z + 1) / 2 : z / 2);
    if (k === 1 || k === 2) {
      code[i] = data.cp437.charCodeAt(nextNumber());
    } else if (k === 4) {
      severalOf[i] = removedTexts.length;
      removedTexts.push(nextCharacters());
      insertedTexts.push(nextCharacters());
    }
    interval[i] = nextNumber();
    eventOf[i] = nextNumber();
    total += interval[i];
    elapsed[i + 1] = total;
    if (k === 4) {
      cursor = offset[i] + insertedTexts[severalOf[i]].length;
    } else if (k !== 0) {
      cursor = k === 1 ? offset[i] + 1 : offset[i];
    }
    cursorAt[i + 1] = cursor;
  }

  // The entries, comments counted, as the tables and --until number them. The comments come
  // as runs: runKeystrokes[r] keystrokes stand before run r, of runCount[r] comments, and
  // runEntry[r] entries before it.
  var entries = data.entries;
  var runKeystrokes = [];
  var runCount = [];
  var runEntry = [];
  stream = data.comments;
  at = 0;
  var keystrokesBefore = 0;
  var commentsBefore = 0;
  while (at < stream.length) {
    keystrokesBefore += nextNumber();
    var run = nextNumber();
    runKeystrokes.push(keystrokesBefore);
    runCount.push(run);
    runEntry.push(keystrokesBefore + commentsBefore);
    commentsBefore += run;
  }
  // The last run that starts before `limit` by `starts`, or -1.
  function lastRunBefore(starts, limit) {
    var low = 0;
    var high = starts.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (starts[middle] < limit) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low - 1;
  }
  // The comments among the first e entries.
  function commentsIn(e) {
    var r = lastRunBefore(runEntry, e);
    return r < 0 ? 0 : e - runEntry[r] >= runCount[r] ? runEntry[r] - runKeystrokes[r] + runCount[r] : e - runKeystrokes[r];
  }
  function keystrokesIn(e) {
    return e - commentsIn(e);
  }
  // The entry number of keystroke k, from 1: the keystrokes and the comments before it.
  function entryOfKeystroke(k) {
    var r = lastRunBefore(runKeystrokes, k);
    return r < 0 ? k : k + runEntry[r] - runKeystrokes[r] + runCount[r];
  }

  // The revisions: each one's first keystroke and the first after it, and its kind.
  var revisionFirst = [];
  var revisionEnd = [];
  var revisionDeletes = [];
  stream = data.revisions;
  at = 0;
  var first = 0;
  while (at < stream.length) {
    first += nextNumber();
    var span = nextNumber();
    revisionFirst.push(first);
    revisionEnd.push(first + Math.floor(span / 2));
    revisionDeletes.push(span % 2 === 1);
  }
  // The revision keystroke k (from 0) belongs to, from 1, or 0: of those that hold it, the
  // latest begun, as a deletion inside an insertion is.
  function revisionOf(k) {
    for (var r = lastRunBefore(revisionFirst, k + 1); r >= 0; r--) {
      if (revisionEnd[r] > k) {
        return r + 1;
      }
    }
    return 0;
  }
  // Each event: the key's name, its class, the location, and '1' after a pause.
  var events = data.events.split('\u001e').map(function (e) { return e.split('\u001f'); });
  // The pauses so far, by keystroke, for the pause's number.
  var pausesBefore = new Int32Array(n + 1);
  // Text placed without keys is an edit, but no keystroke.
  var placedBefore = new Int32Array(n + 1);
  for (var p = 0; p < n; p++) {
    pausesBefore[p + 1] = pausesBefore[p] + (events[eventOf[p]][3] === '1' ? 1 : 0);
    placedBefore[p + 1] = placedBefore[p] + (events[eventOf[p]][1] === 'placed' ? 1 : 0);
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

  // Takes `count` characters at `where` and puts `codes` there.
  function replace(where, count, codes) {
    for (var r = 0; r < count; r++) {
      removeAt(where);
    }
    for (var c = 0; c < codes.length; c++) {
      insertAt(where + c, codes[c]);
    }
  }
  var position = 0;
  function forward() {
    var e = position;
    if (kind[e] === 1) {
      insertAt(offset[e], code[e]);
    } else if (kind[e] === 2) {
      removeAt(offset[e]);
    } else if (kind[e] === 4) {
      replace(offset[e], removedTexts[severalOf[e]].length, insertedTexts[severalOf[e]]);
    }
    position++;
  }
  function backward() {
    var e = --position;
    if (kind[e] === 1) {
      removeAt(offset[e]);
    } else if (kind[e] === 2) {
      insertAt(offset[e], code[e]);
    } else if (kind[e] === 4) {
      replace(offset[e], insertedTexts[severalOf[e]].length, removedTexts[severalOf[e]]);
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

  function seconds(ticks, decimals) {
    return (ticks / ticksPerSecond).toFixed(decimals) + ' s';
  }

  var slider = document.getElementById('replay-slider');
  var play = document.getElementById('replay-play');
  var time = document.getElementById('replay-time');
  var elapsedShown = document.getElementById('replay-elapsed');
  var count = document.getElementById('replay-position');
  var eventShown = document.getElementById('replay-event');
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
  slider.max = String(entries);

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
    marker.setAttribute('stroke-width', '3');
    graph.appendChild(marker);
  }

  // The entries applied: the slider's value. The keystrokes applied follow from it.
  var entry = 0;

  // What the latest entry was: a keystroke by its key, class, location and interval, the pause
  // before it and the revision it belongs to; or a comment.
  function eventText() {
    if (entry === 0) {
      return 'before the first entry';
    }
    var k = keystrokesIn(entry);
    if (k === 0 || entryOfKeystroke(k) !== entry) {
      var row = document.querySelector('#comments tr[data-entry="' + entry + '"] td.text');
      return 'comment ' + commentsIn(entry) + ' of ' + (entries - n) + (row ? ' \u00b7 ' + row.textContent : '');
    }
    var e = events[eventOf[k - 1]];
    if (e[1] === 'placed') {
      return 'text placed without keys';
    }
    var parts = ['keystroke ' + (k - placedBefore[k]) + ' of ' + (n - placedBefore[n]), e[0]];
    if (e[1].toLowerCase() !== e[0].toLowerCase()) {
      parts.push(e[1]);
    }
    if (e[2] && e[2] !== e[1]) {
      parts.push(e[2]);
    }
    if (k > 1) {
      parts.push(seconds(interval[k - 1], 2) + ' after the last');
    }
    if (e[3] === '1') {
      parts.push('after pause ' + pausesBefore[k]);
    }
    var r = revisionOf(k - 1);
    if (r > 0) {
      parts.push('in ' + (revisionDeletes[r - 1] ? 'deletion ' : 'insertion ') + r);
    }
    return parts.join(' \u00b7 ');
  }

  // Keeps the cursor inside the text's pane, near its middle when it had left it.
  function follow() {
    var pane = shown.getBoundingClientRect();
    var box = mark.getBoundingClientRect();
    var margin = Math.min(24, pane.height / 4);
    if (box.top < pane.top + margin || box.bottom > pane.bottom - margin) {
      shown.scrollTop += box.top - pane.top - (shown.clientHeight - box.height) / 2;
    }
  }

  function render() {
    var c = cursorAt[position];
    moveGap(c);
    before.data = stringOf(0, gapStart);
    after.data = stringOf(gapEnd, buffer.length);
    slider.value = String(entry);
    var ticks = position === 0 ? data.startTicks : (data.firstTicks + elapsed[position]) % data.ticksPerDay;
    time.textContent = timeOfDay(ticks);
    elapsedShown.textContent = duration(elapsed[position]);
    count.textContent = 'entry ' + entry + ' of ' + entries + ' (keystroke ' + (position - placedBefore[position]) + ' of ' +
      (n - placedBefore[n]) + ')';
    eventShown.textContent = eventText();
    if (marker) {
      var x = axis[0] + elapsed[position] / ticksPerSecond / 60 * (axis[1] - axis[0]) / axis[4];
      marker.setAttribute('x1', x.toFixed(1));
      marker.setAttribute('x2', x.toFixed(1));
    }
    follow();
  }

  function seekEntry(target) {
    entry = Math.max(0, Math.min(entries, target));
    seek(keystrokesIn(entry));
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
      if (entry >= entries) {
        seekEntry(0);
      }
      due = position < n ? wait(position) : 0;
      last = performance.now();
      timer = setTimeout(tick, 15);
      var box = document.getElementById('replay').getBoundingClientRect();
      if (box.bottom < 0 || box.top > window.innerHeight) {
        document.getElementById('replay').scrollIntoView({ block: 'start' });
      }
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
      entry = entryOfKeystroke(position);
      due = position < n ? wait(position) : 0;
    }
    due -= budget;
    if (position >= n) {
      entry = entries; // the comments after the last keystroke too
    }
    render();
    if (entry >= entries) {
      // Stopped as by a press, so that the control says Play again.
      setPlaying(false);
      return;
    }
    timer = setTimeout(tick, 15);
  }
  function step(by) {
    setPlaying(false);
    seekEntry(entry + by);
    render();
  }
  // Seeks to just before entry `number`, as every list's row and the S-notation's marks do.
  function seekBefore(number) {
    setPlaying(false);
    seekEntry(number - 1);
    render();
  }

  play.addEventListener('click', function () { setPlaying(timer === 0); });
  document.getElementById('replay-back').addEventListener('click', function () { step(-1); });
  document.getElementById('replay-forward').addEventListener('click', function () { step(1); });
  slider.addEventListener('input', function () {
    setPlaying(false);
    seekEntry(Number(slider.value));
    render();
  });
  document.addEventListener('keydown', function (event) {
    var target = event.target;
    var tag = target && target.tagName;
    if (event.key === 'Enter' && target.closest && target.closest('[data-entry]') && tag !== 'BUTTON') {
      event.preventDefault();
      seekBefore(Number(target.closest('[data-entry]').getAttribute('data-entry')));
      return;
    }
    // The slider keeps its own arrow keys, but has no use for space: it plays there too, as
    // after a seek it is where the focus is.
    if (tag === 'SELECT' || (tag === 'INPUT' && target !== cut && !(target === slider && event.key === ' '))) {
      return;
    }
    if (event.key === ' ' && tag !== 'BUTTON' && tag !== 'TR') {
      event.preventDefault();
      setPlaying(timer === 0);
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      step(event.key === 'ArrowLeft' ? -1 : 1);
    }
  });

  // Every row of the lists and every mark of the S-notation seeks to just before its entry.
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target.closest || target.closest('button')) {
      return;
    }
    var row = target.closest('#pause-list [data-entry], #revision-list [data-entry], #comments [data-entry], #snotation [data-entry]');
    if (row) {
      seekBefore(Number(row.getAttribute('data-entry')));
    }
  });

  // A click on the graph goes to the keystroke nearest in time.
  if (graph && axis[4] > 0) {
    graph.addEventListener('click', function (event) {
      var box = graph.getBoundingClientRect();
      var viewBox = graph.viewBox.baseVal;
      var x = (event.clientX - box.left) / box.width * viewBox.width;
      var ticks = (x - axis[0]) / (axis[1] - axis[0]) * axis[4] * 60 * ticksPerSecond;
      // The least k with elapsed[k] at or past the time, then whichever neighbour is nearer.
      var low = 1;
      var high = n;
      while (low < high) {
        var middle = (low + high) >> 1;
        if (elapsed[middle] < ticks) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      var k = low > 1 && Math.abs(elapsed[low - 1] - ticks) <= Math.abs(elapsed[low] - ticks) ? low - 1 : low;
      setPlaying(false);
      entry = entryOfKeystroke(k);
      seek(k);
      render();
    });
  }

  // Every list sorts by a column when its header is pressed, and back again when pressed twice.
  var lists = document.querySelectorAll('.list table');
  for (var l = 0; l < lists.length; l++) {
    (function (table) {
      var buttons = table.querySelectorAll('thead button');
      for (var b = 0; b < buttons.length; b++) {
        (function (column, button) {
          button.addEventListener('click', function () {
            var body = table.tBodies[0];
            var rows = Array.prototype.slice.call(body.rows);
            var up = button.parentNode.getAttribute('aria-sort') !== 'ascending';
            var key = function (row) {
              var cell = row.cells[column];
              return cell.hasAttribute('data-sort') ? cell.getAttribute('data-sort') : cell.title || cell.textContent;
            };
            var numeric = rows.every(function (row) { return key(row) !== '' && !isNaN(Number(key(row))); });
            rows.sort(function (x, y) {
              var a = key(x);
              var c = key(y);
              var order = numeric ? Number(a) - Number(c) : a < c ? -1 : a > c ? 1 : 0;
              return up ? order : -order;
            });
            for (var r = 0; r < rows.length; r++) {
              body.appendChild(rows[r]);
            }
            var all = table.querySelectorAll('thead button');
            for (var o = 0; o < all.length; o++) {
              all[o].parentNode.removeAttribute('aria-sort');
            }
            button.parentNode.setAttribute('aria-sort', up ? 'ascending' : 'descending');
          });
        }(b, buttons[b]));
      }
    }(lists[l]));
  }

  document.getElementById('replay').hidden = false;
  render();
}());

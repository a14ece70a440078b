'use strict';
// The TV page: the newest call large, the calls before it, the numbers waiting. Every call gets a turn
// in the large spot (at least minTurnMs while others wait) and stays highlighted for highlightMs from
// its turn; a call shows in the list the moment it arrives.
(function () {
  const minTurnMs = 3000;
  const highlightMs = 8000;
  const listed = 6;

  const nowBox = document.querySelector('.now');
  const nowNumber = document.getElementById('now-number');
  const nowWhere = document.getElementById('now-where');
  const callsList = document.getElementById('calls');
  const waitingList = document.getElementById('waiting');
  const announce = document.getElementById('announce');
  const statusLine = document.getElementById('status');
  const soundButton = document.getElementById('sound');
  const clock = document.getElementById('clock');
  const guideBox = document.getElementById('guide-box');
  const guideText = document.getElementById('guide');

  const chime = new Audio('/static/chime.wav');
  let floors = {};
  const queue = [];
  let turnStartedAt = 0;
  let turnTimer = null;
  let nowTimer = null;

  function where(counter) {
    const floor = floors[counter];
    return 'Quầy ' + counter + (floor ? ' · Tầng ' + floor : '');
  }

  function playChime() {
    chime.currentTime = 0;
    const played = chime.play();
    if (played && played.catch) {
      played.catch(function () {
        soundButton.hidden = false; // the browser wants a click before it plays sound
      });
    }
  }

  soundButton.addEventListener('click', function () {
    soundButton.hidden = true;
    playChime();
  });

  function listItem(call, fresh) {
    const item = document.createElement('li');
    item.dataset.seq = String(call.seq);
    const number = document.createElement('span');
    number.className = 'number';
    number.textContent = call.number;
    const place = document.createElement('span');
    place.className = 'where';
    place.textContent = where(call.counter);
    item.append(number, place);
    if (fresh) item.classList.add('fresh');
    return item;
  }

  function trimList() {
    while (callsList.children.length > listed) callsList.lastElementChild.remove();
  }

  function showNow(call, fresh) {
    nowNumber.textContent = call ? call.number : '----';
    nowWhere.textContent = call ? where(call.counter) : '\u00a0';
    nowBox.dataset.seq = call ? String(call.seq) : '';
    nowBox.classList.toggle('fresh', !!fresh);
  }

  function startTurn() {
    turnTimer = null;
    const call = queue.shift();
    if (!call) return;
    turnStartedAt = Date.now();
    showNow(call, true);
    announce.textContent = 'Mời số ' + call.number + ' đến ' + where(call.counter);
    playChime();
    const item = callsList.querySelector('li[data-seq="' + call.seq + '"]');
    if (item) item.classList.add('fresh');
    clearTimeout(nowTimer);
    nowTimer = setTimeout(function () {
      nowBox.classList.remove('fresh');
    }, highlightMs);
    setTimeout(function () {
      if (item) item.classList.remove('fresh');
    }, highlightMs);
    if (queue.length) turnTimer = setTimeout(startTurn, minTurnMs);
  }

  function arrive(call) {
    callsList.prepend(listItem(call, true));
    trimList();
    // A counter that calls again before its last call had its turn has moved on: only its newest call
    // waits for the large spot, so the spot never lags behind the counters' displays by more than a
    // turn per counter.
    const superseded = queue.findIndex(function (waiting) {
      return waiting.counter === call.counter;
    });
    if (superseded >= 0) queue.splice(superseded, 1);
    queue.push(call);
    if (turnTimer) return;
    const wait = turnStartedAt ? minTurnMs - (Date.now() - turnStartedAt) : 0;
    if (wait <= 0) startTurn();
    else turnTimer = setTimeout(startTurn, wait);
  }

  function clearCalls() {
    queue.length = 0;
    clearTimeout(turnTimer);
    turnTimer = null;
    callsList.replaceChildren();
    showNow(null, false);
  }

  function expectText(minutes) {
    if (typeof minutes !== 'number') return '';
    return minutes === 0 ? 'không phải chờ' : 'chờ khoảng ' + minutes + ' phút';
  }

  function renderWaiting(hall) {
    const items = (hall.waiting || []).map(function (w) {
      const item = document.createElement('li');
      const count = document.createElement('span');
      count.textContent = 'Dịch vụ ' + w.key + ': ' + w.waiting + ' người';
      item.append(count);
      const expect = expectText(w.expected_wait_min);
      if (expect) {
        const span = document.createElement('span');
        span.className = 'expect';
        span.textContent = expect;
        const pause = document.createElement('span');
        pause.className = 'visually-hidden'; // read out as one sentence, shown as two lines
        pause.textContent = ', ';
        item.append(pause, span);
      }
      return item;
    });
    waitingList.replaceChildren.apply(waitingList, items);
  }

  let guideShown = null;
  function renderGuide(hall) {
    const guide = hall.guide;
    const key = guide ? JSON.stringify(guide.runs) + guide.text : '';
    if (key === guideShown) return;
    guideShown = key;
    guideBox.hidden = !guide;
    if (!guide) return;
    const runs = guide.runs && guide.runs.length ? guide.runs : [{ text: guide.text, colour: 'plain' }];
    guideText.replaceChildren.apply(
      guideText,
      runs.map(function (run) {
        const span = document.createElement('span');
        span.className = 'guide-' + (['plain', 'red', 'green', 'yellow'].indexOf(run.colour) >= 0 ? run.colour : 'plain');
        span.textContent = run.text;
        return span;
      })
    );
  }

  function onHall(hall, type, before) {
    floors = {};
    (hall.counters || []).forEach(function (c) {
      floors[c.counter] = (c.floor || '').trim();
    });
    renderWaiting(hall);
    renderGuide(hall);
    const calls = (hall.last_calls || []).slice();
    if (before === null) {
      // First contact: the hall as it stands, nothing announced.
      clearCalls();
      calls.reverse().forEach(function (call) {
        callsList.prepend(listItem(call, false));
      });
      trimList();
      showNow(calls.length ? calls[calls.length - 1] : null, false);
      return;
    }
    if (type === 'resync') {
      // Back after a gap the server could not fill: the calls made meanwhile, oldest first.
      calls
        .filter(function (call) {
          return call.seq > before;
        })
        .reverse()
        .forEach(arrive);
    }
  }

  function onEvent(event) {
    if (event.type === 'call') arrive(event);
    else if (event.type === 'day_reset' || event.type === 'new_day' || event.type === 'day_restored') clearCalls();
  }

  function tick() {
    const now = new Date();
    clock.textContent = now.toLocaleTimeString('vi-VN', { hour: '2-digit', minute: '2-digit' });
    clock.dateTime = now.toISOString();
  }
  tick();
  setInterval(tick, 1000);

  window.qcLive({
    onHall: onHall,
    onEvent: onEvent,
    onConnection: function (up) {
      statusLine.hidden = up;
    },
  });
})();

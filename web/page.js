// The page's side of the browser build: what the game's platform shows outside the canvas
// (toasts, simulated ads, web-view panels), the device identifier and the saved-game folder.
// The game calls these through window.vantorellePage; it polls for what happened since.
(function () {
  'use strict';
  var TOAST_MS = 2000;
  var INTERSTITIAL_MS = 5000;
  var VIDEO_SECONDS = 5;
  var DEVICE_KEY = 'vantorelle.device-id';
  var LOCK_NAME = 'vantorelle.saved-game';
  var ELSEWHERE_MS = 1500;

  function element(tag, className, parent) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    (parent || document.body).appendChild(node);
    return node;
  }

  var toasts = [];
  var toastShowing = false;
  var toastBox = null;
  function nextToast() {
    if (toastShowing || toasts.length === 0) return;
    toastShowing = true;
    if (!toastBox) toastBox = element('div', 'toast');
    toastBox.textContent = toasts.shift();
    toastBox.classList.add('shown');
    setTimeout(function () {
      toastBox.classList.remove('shown');
      toastShowing = false;
      nextToast();
    }, TOAST_MS);
  }

  var banner = null;
  var bannerUnit = '';
  function bannerText() {
    return 'Simulated ad \u00b7 banner' + (bannerUnit ? ' \u00b7 ' + bannerUnit : '');
  }

  var interstitial = null;
  var interstitialTimer = 0;
  var interstitialsClosed = 0;
  function closeInterstitial() {
    clearTimeout(interstitialTimer);
    if (!interstitial || !interstitial.classList.contains('shown')) return;
    interstitial.classList.remove('shown');
    interstitialsClosed += 1;
  }

  var video = null;
  var videoTimer = 0;
  var videosFinished = 0;

  var panels = {};
  var deviceIdKept = '';

  var storage = { ready: false, failed: '', syncing: false, again: false, started: 0, written: 0,
                  failedUpTo: 0, asked: {}, writeTimes: [] };

  // A private window or a browser set to keep nothing: the game plays on a store in memory, and its
  // own notice tells the player, in the desktop's words, that progress will not be saved.
  function refused(detail) {
    storage.failed = 'this browser refused the game its storage (' + detail.replace(/[.\s]+$/, '') + ')';
  }

  window.vantorellePage = {
    toast: function (message) {
      toasts.push(message);
      nextToast();
    },
    setBannerUnit: function (unit) {
      bannerUnit = unit;
      if (banner) banner.textContent = bannerText();
    },
    setBannerShown: function (shown) {
      if (!banner) banner = element('div', 'ad banner');
      banner.textContent = bannerText();
      banner.classList.toggle('shown', shown);
    },
    showInterstitial: function () {
      if (!interstitial) {
        interstitial = element('div', 'ad interstitial');
        interstitial.innerHTML = '<div class="ad-label">Simulated ad</div>' +
          '<div class="ad-title">Interstitial</div><div class="ad-hint">Click to close</div>';
        interstitial.addEventListener('click', closeInterstitial);
      }
      interstitial.classList.add('shown');
      clearTimeout(interstitialTimer);
      interstitialTimer = setTimeout(closeInterstitial, INTERSTITIAL_MS);
    },
    // False when one plays already.
    startVideo: function () {
      if (!video) {
        video = element('div', 'ad video');
        video.innerHTML = '<div class="ad-label">Simulated ad</div>' +
          '<div class="ad-title">Rewarded video</div><div class="ad-count"></div>';
      }
      if (video.classList.contains('shown')) return false;
      var left = VIDEO_SECONDS;
      var count = video.querySelector('.ad-count');
      count.textContent = left + ' s';
      video.classList.add('shown');
      videoTimer = setInterval(function () {
        left -= 1;
        count.textContent = left + ' s';
        if (left > 0) return;
        clearInterval(videoTimer);
        video.classList.remove('shown');
        videosFinished += 1;
      }, 1000);
      return true;
    },
    takeClosedInterstitials: function () {
      var n = interstitialsClosed;
      interstitialsClosed = 0;
      return n;
    },
    takeFinishedVideos: function () {
      var n = videosFinished;
      videosFinished = 0;
      return n;
    },

    // A panel over the canvas, placed as fractions of it (from the top left).
    showPanel: function (id, url, shown) {
      var panel = element('div', 'panel');
      panel.innerHTML = '<div class="panel-title">Leaderboard</div><div class="panel-address"></div>' +
        '<a class="panel-open" target="_blank" rel="noopener">Open in a new tab</a>';
      panel.querySelector('.panel-address').textContent = shown;
      panel.querySelector('.panel-open').href = url;
      panels[id] = panel;
    },
    placePanel: function (id, left, top, width, height, visible) {
      var panel = panels[id];
      var canvas = document.getElementById('canvas');
      if (!panel || !canvas) return;
      var box = canvas.getBoundingClientRect();
      panel.style.left = (box.left + left * box.width) + 'px';
      panel.style.top = (box.top + top * box.height) + 'px';
      panel.style.width = (width * box.width) + 'px';
      panel.style.height = (height * box.height) + 'px';
      panel.style.display = visible ? '' : 'none';
    },
    closePanel: function (id) {
      if (panels[id]) panels[id].remove();
      delete panels[id];
    },

    deviceId: function () {
      if (deviceIdKept) return deviceIdKept;
      var id = '';
      try {
        id = localStorage.getItem(DEVICE_KEY) || '';
      } catch (e) {
        id = '';
      }
      if (/^[0-9a-f]{32}$/.test(id)) return (deviceIdKept = id);
      var bytes = new Uint8Array(16);
      crypto.getRandomValues(bytes);
      id = Array.prototype.map.call(bytes, function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
      try {
        localStorage.setItem(DEVICE_KEY, id);
      } catch (e) {
        console.warn('device identifier not kept: ' + e);
      }
      return (deviceIdKept = id);
    },

    // The saved game lives in IndexedDB, mirrored in a folder of the game's file system. One tab
    // holds it at a time: a second one says so and waits, never opening the store beside the first.
    mountStore: function (FS, IDBFS, folder) {
      var open = function () {
        // A page going away writes what it still holds.
        var flush = function () {
          if (storage.ready && !storage.failed) window.vantorellePage.syncStore(FS);
        };
        window.addEventListener('pagehide', flush);
        document.addEventListener('visibilitychange', function () {
          if (document.visibilityState === 'hidden') flush();
        });
        try {
          FS.mkdir(folder);
          FS.mount(IDBFS, {}, folder);
        } catch (e) {
          refused(String(e));
          storage.ready = true;
          return;
        }
        FS.syncfs(true, function (error) {
          if (error) refused(String(error && error.message ? error.message : error));
          storage.ready = true;
        });
      };
      if (!navigator.locks) {
        open();
        return;
      }
      // A reloading page's own lock may take a moment to go: only a wait that lasts is told.
      var notice = null;
      var noticeTimer = setTimeout(function () {
        notice = element('div', 'elsewhere');
        notice.textContent = 'Vantorelle is open in another tab or window. Close it to play here.';
      }, ELSEWHERE_MS);
      navigator.locks.request(LOCK_NAME, function () {
        clearTimeout(noticeTimer);
        if (notice) notice.remove();
        open();
        // Held until the page goes.
        return new Promise(function () {});
      });
    },
    storeReady: function () { return storage.ready; },
    storeFailure: function () { return storage.failed; },
    // Returns the number of the write that carries what the folder holds now.
    syncStore: function (FS) {
      // A saved game that could not be read is never written over by the empty folder here.
      if (storage.failed) return 0;
      var write = storage.started + 1;
      if (!(write in storage.asked)) storage.asked[write] = performance.now();
      if (storage.syncing) {
        storage.again = true;
        return write;
      }
      storage.syncing = true;
      storage.started = write;
      FS.syncfs(false, function (error) {
        storage.syncing = false;
        if (error) {
          storage.failedUpTo = write;
          console.warn('saved game not written to IndexedDB: ' + error);
        } else {
          storage.written = write;
          storage.writeTimes.push(performance.now() - storage.asked[write]);
        }
        delete storage.asked[write];
        if (storage.again) {
          storage.again = false;
          window.vantorellePage.syncStore(FS);
        }
      });
      return write;
    },
    // 0: on its way, 1: written (by it or a later write), 2: failed.
    storeWriteState: function (write) {
      if (storage.written >= write) return 1;
      if (storage.failedUpTo >= write) return 2;
      return 0;
    },
    // Milliseconds from each write's first request to its completion, for the bench.
    storeWriteTimes: function () { return storage.writeTimes.slice(); },

    ended: function () {
      // The page has said already why the game stopped.
      if (window.vantorelleBoot && window.vantorelleBoot.stopped()) return;
      var note = element('div', 'ended');
      note.textContent = 'The game has ended. Reload the page to play again.';
    },
  };
})();

// Starts the game in the page: checks that the browser can draw it, lets the offline worker take the
// page, downloads the build's files checked against its fingerprint (build.json) and hands them to
// the program, and says in plain words what stopped the game when something did. The texture bucket
// is fetched only when the program has measured its screen (window.vantorelleBoot.loadBucket).
(function () {
  'use strict';
  var MESSAGES = {
    webgl: 'Vantorelle cannot draw in this browser: WebGL is turned off or not supported. Turn on ' +
      'hardware acceleration (or WebGL) in the browser\u2019s settings, or open the game in another browser.',
    stale: 'This copy of Vantorelle is out of date or incomplete: its files do not match each other. ' +
      'Reload the page to get the current one. Your progress is kept.',
    memory: 'Vantorelle stopped: the browser refused it more memory. Close other tabs or apps, then ' +
      'reload the page. Your progress is kept.',
    download: 'Vantorelle could not be downloaded. Check the connection, then reload the page.',
    crashed: 'Vantorelle stopped because of an error. Reload the page to play again. Your progress is kept.',
  };
  // How long a first visit waits for the offline worker to take the page, so that what the page
  // downloads is also kept for offline play.
  var WORKER_WAIT_MS = 3000;

  var build = null;
  var stopped = '';
  var packages = {};
  var buckets = {};
  var memory = null;
  var firstFrameAt = 0;
  var frameTimes = [];

  function status(text) {
    var node = document.getElementById('status');
    if (node && text) node.textContent = text;
    else if (node) node.remove();
  }

  function show(kind, detail) {
    var note = document.createElement('div');
    note.className = 'message';
    note.setAttribute('role', 'alert');
    note.dataset.kind = kind;
    note.textContent = MESSAGES[kind];
    if (detail) {
      var more = document.createElement('div');
      more.className = 'message-detail';
      more.textContent = detail;
      note.appendChild(more);
    }
    document.body.appendChild(note);
  }

  // Forgets the kept copy of the build, so that a reload downloads the current one whole.
  function forgetBuild() {
    if (navigator.serviceWorker) {
      navigator.serviceWorker.getRegistrations().then(function (registrations) {
        registrations.forEach(function (registration) { registration.unregister(); });
      }).catch(function () {});
    }
    if (window.caches) {
      caches.keys().then(function (names) {
        names.forEach(function (name) { if (name.indexOf('vantorelle-') === 0) caches.delete(name); });
      }).catch(function () {});
    }
  }

  // The game goes no further; the saved game keeps what it had (a spin in flight is paid at the next start).
  function stop(kind, detail) {
    if (stopped) return;
    stopped = kind;
    console.warn('vantorelle stopped (' + kind + ')' + (detail ? ': ' + detail : ''));
    status('');
    if (window.Module && typeof Module.pauseMainLoop === 'function') Module.pauseMainLoop();
    if (kind === 'stale') forgetBuild();
    show(kind, detail);
  }

  // The browser refuses memory by throwing from grow: the game is told at once, before it misreads
  // a failed allocation.
  if (window.WebAssembly && WebAssembly.Memory) {
    var grow = WebAssembly.Memory.prototype.grow;
    WebAssembly.Memory.prototype.grow = function (pages) {
      try {
        return grow.call(this, pages);
      } catch (error) {
        setTimeout(function () { stop('memory', String(error)); }, 0);
        throw error;
      }
    };
  }

  function webglWorks() {
    try {
      var canvas = document.createElement('canvas');
      return !!(window.WebGLRenderingContext && (canvas.getContext('webgl2') || canvas.getContext('webgl')));
    } catch (error) {
      return false;
    }
  }

  function workerTakesPage() {
    if (!navigator.serviceWorker || !window.isSecureContext) return Promise.resolve();
    return new Promise(function (resolve) {
      if (navigator.serviceWorker.controller) {
        resolve();
      } else {
        navigator.serviceWorker.addEventListener('controllerchange', function () { resolve(); });
        setTimeout(resolve, WORKER_WAIT_MS);
      }
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.warn('no offline play: ' + error);
        resolve();
      });
    });
  }

  function Mismatch(message) {
    this.message = message;
  }

  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) { return (b < 16 ? '0' : '') + b.toString(16); })
      .join('');
  }

  var loading = { total: 0, done: 0 };
  function progress(bytes) {
    loading.done += bytes;
    if (!stopped && loading.total > 0) {
      status('Loading\u2026 ' + Math.min(100, Math.floor((100 * loading.done) / loading.total)) + ' %');
    }
  }

  // One file of this build, as bytes, refused unless its size and hash are the fingerprint's.
  function fetchChecked(name) {
    var expected = build.files[name];
    if (!expected) return Promise.reject(new Mismatch(name + ' is not part of build ' + build.version));
    loading.total += expected.size;
    return fetch(name + '?v=' + build.version).then(function (response) {
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      progress(bytes.byteLength);
      if (bytes.byteLength !== expected.size) {
        throw new Mismatch(name + ' has ' + bytes.byteLength + ' bytes, build ' + build.version + ' has ' + expected.size);
      }
      if (!(window.crypto && crypto.subtle)) return bytes;
      return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
        if (hex(digest) !== expected.sha256) throw new Mismatch(name + ' is not the file of build ' + build.version);
        return bytes;
      });
    });
  }

  function run(code) {
    var script = document.createElement('script');
    script.textContent = new TextDecoder().decode(code);
    document.body.appendChild(script);
  }

  function failed(error) {
    if (error instanceof Mismatch) stop('stale', error.message);
    else stop('download', String(error && error.message ? error.message : error));
  }

  function basename(path) {
    return String(path).split('?')[0].split('/').pop();
  }

  function setUpModule(wasm) {
    Module.locateFile = function (path) { return path; };
    Module.getPreloadedPackage = function (name, size) {
      var bytes = packages[basename(name)];
      delete packages[basename(name)];
      if (bytes && bytes.byteLength !== size) {
        stop('stale', name + ' does not match its loader');
        return null;
      }
      return bytes || null;
    };
    Module.instantiateWasm = function (imports, done) {
      WebAssembly.instantiate(wasm, imports).then(function (result) {
        Object.keys(result.instance.exports).forEach(function (key) {
          if (result.instance.exports[key] instanceof WebAssembly.Memory) memory = result.instance.exports[key];
        });
        done(result.instance, result.module);
      }, function (error) {
        // A browser short of memory cannot even reserve the program's first heap.
        if (error instanceof RangeError || /memory/i.test(String(error))) stop('memory', String(error));
        else stop('stale', 'the program does not fit its page: ' + error);
      });
      return {};
    };
    Module.onAbort = function (what) {
      stop('crashed', String(what));
    };
  }

  function boot() {
    if (!webglWorks()) {
      stop('webgl');
      return;
    }
    window.addEventListener('error', function (event) {
      if (build && window.Module && Module.calledRun) stop('crashed', event.message);
    });
    status('Loading\u2026');
    workerTakesPage().then(function () {
      return fetch('build.json', { cache: 'no-store' });
    }).then(function (response) {
      if (!response.ok) throw new Error('build.json: HTTP ' + response.status);
      return response.json();
    }).then(function (fingerprint) {
      build = fingerprint;
      return Promise.all(['vantorelle.js', 'vantorelle.wasm', 'common.js', 'common.data'].map(fetchChecked));
    }).then(function (files) {
      if (stopped) return;
      packages['common.data'] = files[3];
      setUpModule(files[1]);
      run(files[2]);
      run(files[0]);
    }).catch(failed);
  }

  window.vantorelleBoot = {
    // Fetches the package of one texture bucket and adds its files to the program's file system.
    loadBucket: function (name) {
      if (name in buckets) return;
      buckets[name] = 0;
      var base = 'textures-' + name;
      Promise.all([fetchChecked(base + '.js'), fetchChecked(base + '.data')]).then(function (files) {
        packages[base + '.data'] = files[1];
        run(files[0]);
        buckets[name] = 1;
        status('');
      }).catch(function (error) {
        buckets[name] = 2;
        failed(error);
      });
    },
    // 0: on its way, 1: its files are in place, 2: it failed (the page says why).
    bucketState: function (name) { return buckets[name] || 0; },
    build: function () { return build ? build.version : ''; },
    stopped: function () { return stopped; },
    // What the bench reads: the first frame's time from navigation start, the game's own time per
    // frame (update and draw submission) and the program's memory.
    frameDone: function (milliseconds) {
      if (!firstFrameAt) firstFrameAt = performance.now();
      frameTimes.push(milliseconds);
      if (frameTimes.length > 4000) frameTimes.splice(0, 1000);
    },
    firstFrameAt: function () { return firstFrameAt; },
    takeFrameTimes: function () { return frameTimes.splice(0, frameTimes.length); },
    memoryBytes: function () { return memory ? memory.buffer.byteLength : 0; },
  };

  boot();
})();

// The page's side of the web backend (platform/web/web_backend.cpp) and of
// the entry (main.cpp). Each run's module gets `Module.page` from the page
// (index.html): the canvas, the queue of key and focus events, the
// parameters, the fetched script, the audio context it shares between runs.
//
// web_wait and web_wait_event are where the game hands the browser its
// turn: ASYNCIFY unwinds the game's stack in them and rewinds it when they
// return (ASYNCIFY_IMPORTS in CMakeLists.txt).

mergeInto(LibraryManager.library, {
  // Sleeps `ms` milliseconds. A timer set from inside a timer's own callback
  // is held to 4 ms by the browser once they nest five deep, and the game's
  // 1 ms waits would all become 4 ms ones: the timer is set from a message
  // instead, which starts the nesting afresh.
  web_wait__deps: ['$Asyncify'],
  web_wait: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      Module.page.afterMessage(ms, wakeUp);
    });
  },

  // Sleeps until the page has an event for the game, or `ms` milliseconds.
  web_wait_event__deps: ['$Asyncify'],
  // handleSleep is called whatever the queue holds: on the way back in it
  // is what ends the rewind. With an event waiting it returns at once.
  web_wait_event: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      if (Module.page.events.length > 0) wakeUp();
      else Module.page.waitForEvent(ms, wakeUp);
    });
  },

  // The next event of the page into a PageEvent (web_backend.h); 0 when
  // there is none.
  web_next_event: function(out) {
    var e = Module.page.events.shift();
    if (e === undefined) return 0;
    HEAP32[out >> 2] = e.kind;
    HEAP32[(out + 4) >> 2] = e.repeat ? 1 : 0;
    HEAP32[(out + 8) >> 2] = e.alt ? 1 : 0;
    HEAP32[(out + 12) >> 2] = e.state | 0;
    stringToUTF8(e.key || '', out + 16, 32);
    stringToUTF8(e.code || '', out + 48, 32);
    return 1;
  },

  web_page_state: function() { return Module.page.startingFocus(); },

  web_display_open: function() { return Module.page.canvas ? 1 : 0; },

  web_display_mode: function(width, height) {
    var canvas = Module.page.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      Module.page.layout();
    }
  },

  web_show: function(rgba, width, height) {
    var canvas = Module.page.canvas;
    if (canvas.width !== width || canvas.height !== height) return;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.page.context.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (Module.page.firstFrameAt === null) Module.page.firstFrameAt = performance.now();
    Module.page.shown++;
  },

  // The audio output: a node of the page's audio context pulling from the
  // mixer. The context starts suspended until the first key or click, as
  // browsers want it; the mixer is not pulled until then, so the title
  // music begins at that moment. Gives the rate, or 0 without Web Audio.
  web_audio_open: function() {
    return Module.page.openAudio(function(frames) {
      return Module['_web_mix'](frames);
    }, function() { return HEAP16; });
  },

  web_audio_close: function() { Module.page.closeAudio(); },

  web_toggle_fullscreen: function() { Module.page.toggleFullscreen(); },

  web_set_title: function(text) { document.title = UTF8ToString(text); },

  web_message: function(caption, text) {
    Module.page.message(UTF8ToString(caption) + ': ' + UTF8ToString(text));
  },

  web_debug: function(text) { console.log(UTF8ToString(text)); },

  // Bytes to the game: their length, or -1 when there are none; at most
  // `size` of them are copied to `buffer`.
  $copyBytes: function(bytes, buffer, size) {
    if (bytes === null || bytes === undefined) return -1;
    if (buffer) HEAPU8.set(bytes.subarray(0, size), buffer);
    return bytes.length;
  },

  web_param__deps: ['$copyBytes'],
  web_param: function(name, buffer, size) {
    var value = Module.page.params.get(UTF8ToString(name));
    return copyBytes(value === null ? null : new TextEncoder().encode(value), buffer, size);
  },

  // The script as the server sent it, byte for byte.
  web_script__deps: ['$copyBytes'],
  web_script: function(buffer, size) {
    return copyBytes(Module.page.script, buffer, size);
  },

  web_refuse: function(text) { Module.page.refuse(UTF8ToString(text)); },

  // The page to load once the run has ended: ?watch=PATH, or the plain
  // page for an empty path.
  web_relaunch: function(watch) { Module.page.relaunch(UTF8ToString(watch)); },

  // The menu started a match against the computer: the touch pad plays
  // this player's tank (1 or 2).
  web_touch_player: function(player) { Module.page.touchPlayer(player); },
});

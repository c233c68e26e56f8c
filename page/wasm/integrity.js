// Hashes for the project file's integrity value, called synchronously from
// the engine (integrity_wasm.cpp).
//
// Contract: Module.velicoraHmac(key, msg) and Module.velicoraSha256(msg),
// where key and msg are Uint8Array and the result is 64 lower-case
// hexadecimal digits. They are built here from @noble/hashes' `hmac` and
// `sha256`, which the page hands over when it creates the engine:
//   createEngine({ velicoraHashes: { hmac, sha256 } })
// Under Node the package is required directly. A caller may also pass its
// own velicoraHmac / velicoraSha256.
(function () {
  var HEX = '0123456789abcdef';
  function toHex(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += HEX[bytes[i] >> 4] + HEX[bytes[i] & 15];
    return s;
  }
  function hashes() {
    var h = Module['velicoraHashes'];
    if (!h && typeof require === 'function') {
      h = {
        hmac: require('@noble/hashes/hmac.js').hmac,
        sha256: require('@noble/hashes/sha2.js').sha256,
      };
      Module['velicoraHashes'] = h;
    }
    if (!h) throw new Error('Velicora: @noble/hashes non è stato passato al motore');
    return h;
  }
  if (!Module['velicoraHmac']) {
    Module['velicoraHmac'] = function (key, msg) {
      var h = hashes();
      return toHex(h['hmac'](h['sha256'], key, msg));
    };
  }
  if (!Module['velicoraSha256']) {
    Module['velicoraSha256'] = function (msg) {
      return toHex(hashes()['sha256'](msg));
    };
  }
})();

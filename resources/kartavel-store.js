// Keeps the planner's draft in the page's IndexedDB, which is on disk once a
// write transaction completes, so an app restart loses nothing. Saves are
// debounced lightly and run one after another; the last one always wins.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const DB_NAME = 'kartavel';
  const STORE = 'drafts';
  const KEY = 'current';
  const SAVE_DELAY_MS = 250;

  let dbPromise = null;

  function openDb() {
    if (!dbPromise) {
      dbPromise = new Promise((resolve, reject) => {
        if (!window.indexedDB) throw new Error('Сховище IndexedDB недоступне');
        const request = indexedDB.open(DB_NAME, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(STORE);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('Сховище зайняте іншою копією сторінки'));
      });
      dbPromise.catch(() => { dbPromise = null; });
    }
    return dbPromise;
  }

  // Runs one transaction and resolves when it has completed (is durable).
  function transact(mode, work) {
    return openDb().then(db => new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode, { durability: 'strict' });
      let result;
      const request = work(tx.objectStore(STORE));
      request.onsuccess = () => { result = request.result; };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('Запис перервано'));
    }));
  }

  function load() {
    return transact('readonly', store => store.get(KEY)).then(record => (record && record.draft) || null);
  }

  function write(draft) {
    // A JSON round trip gives a plain copy, detached from the live draft.
    const record = { version: 1, saved: new Date().toISOString(), draft: JSON.parse(JSON.stringify(draft)) };
    return transact('readwrite', store => store.put(record, KEY));
  }

  function remove() {
    return transact('readwrite', store => store.delete(KEY));
  }

  // A saver that debounces change notices and reports its state through
  // onState('saving' | 'saved' | 'failed', error).
  function createSaver(getDraft, onState) {
    let timer = null;
    let chain = Promise.resolve();

    function run(job) {
      // "Saved" only once the last queued write is done and none is waiting.
      const mine = chain = chain.then(job).then(
        () => { if (timer === null && chain === mine) onState('saved'); },
        error => onState('failed', error));
      return mine;
    }

    function flush() {
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      return run(() => write(getDraft()));
    }

    return {
      changed() {
        onState('saving');
        if (timer !== null) clearTimeout(timer);
        timer = setTimeout(flush, SAVE_DELAY_MS);
      },
      flush,
      pending() { return timer !== null; },
      clear() {
        if (timer !== null) {
          clearTimeout(timer);
          timer = null;
        }
        return run(remove);
      },
      idle() { return chain; },
    };
  }

  K.store = { load, createSaver };
})(window.Kartavel);
